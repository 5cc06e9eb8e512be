#pragma once

/** Loads the signed-in user's product list. The login controller starts it after every
    successful login; the loader reports progress, the new list and failures through the
    product listeners (ProductControllerListener), among them the login controller, which
    turns a failure into a logout notice.

    Lifecycle: owned by the application object, built with it.
    Threads: loadProducts is called on the message thread.
*/
class ProductLoader
{
public:
    virtual ~ProductLoader() = default;

    virtual void loadProducts() = 0;
};
