#include "ui/browser/ColumnLoader.h"

#include "library/sqlite/SQLiteInterruption.h"

#include <mutex>

struct ColumnLoader::Job
{
    std::unique_ptr<ChildLoad> load;
    Completion completion;
    std::atomic<bool> cancelled{false};
};

/** The loader's thread: runs the newest job handed over, then posts it back to the message
    thread, keeping no reference to it (a job is destroyed where it is posted to). */
class ColumnLoader::Worker : public juce::Thread
{
public:
    explicit Worker (std::weak_ptr<ColumnLoader*> loader)
        : juce::Thread ("Browser column loader"), owner (std::move (loader))
    {
    }

    /** Hands the job over; a job handed over before and not started yet is given back. */
    std::shared_ptr<Job> post (std::shared_ptr<Job> job)
    {
        std::shared_ptr<Job> replaced;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            replaced = std::exchange (queued, std::move (job));
        }
        notify ();
        return replaced;
    }

    void run () override
    {
        while (!threadShouldExit ())
        {
            std::shared_ptr<Job> job;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                job = std::move (queued);
            }
            if (job == nullptr)
            {
                wait (-1);
                continue;
            }

            if (!job->cancelled.load ())
            {
                const SQLiteInterruption::Scope scope (job->cancelled);
                job->load->run ();
            }
            juce::MessageManager::callAsync (
                [loader = owner, finishedJob = std::move (job)]
                {
                    if (auto alive = loader.lock (); alive != nullptr && *alive != nullptr)
                        (*alive)->finished (finishedJob);
                });
        }
    }

private:
    std::weak_ptr<ColumnLoader*> owner;
    std::mutex mutex;
    std::shared_ptr<Job> queued;
};

ColumnLoader::ColumnLoader () : self (std::make_shared<ColumnLoader*> (this))
{
    worker = std::make_unique<Worker> (self);
    worker->startThread ();
}

ColumnLoader::~ColumnLoader ()
{
    cancel ();
    *self = nullptr;
    worker->signalThreadShouldExit ();
    worker->notify ();
    worker->stopThread (-1);
    // A job handed over and never started is given back here, on the message thread.
    worker->post (nullptr);
}

void ColumnLoader::start (std::unique_ptr<ChildLoad> load, Completion completion)
{
    cancel ();
    if (load == nullptr)
        return;

    auto job = std::make_shared<Job> ();
    loadingItem = &load->getItem ();
    job->load = std::move (load);
    job->completion = std::move (completion);
    current = job;
    worker->post (std::move (job));
}

void ColumnLoader::cancel ()
{
    if (current != nullptr)
        current->cancelled.store (true);
    current = nullptr;
    loadingItem = nullptr;
}

void ColumnLoader::finished (std::shared_ptr<Job> job)
{
    if (job != current || job->cancelled.load ())
        return;

    current = nullptr;
    loadingItem = nullptr;
    auto& item = job->load->getItem ();
    const SonivoLibraryItem::Ptr keep (&item);
    job->load->adopt ();
    if (job->completion)
        job->completion (item);
}
