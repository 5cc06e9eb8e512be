/*
 * Converts one product between its member variables and two wire forms, a JSON object and a group
 * of multipart form parts. Each value has a flag beside it that tells a missing field from one
 * holding its default: setters raise it, the readers hand it to the read helpers together with the
 * value, and the writers skip a field whose flag is down. The key strings have to match between a
 * writer and its reader, or a value written by one is not found by the other.
 */
#include "downloader/webclient/model/UserProduct.h"

namespace org::openapitools::client::model
{
// Checks nothing, because a product with missing fields is still a legal one.
void UserProduct::validate() {}

web::json::value UserProduct::toJson() const
{
    auto json = web::json::value::object();
    // With the flag down no key is written at all, so an unset id does not go out as a real
    // product id of 0.
    if (productIdIsSet)
        json["product_id"] = ModelBase::toJson (productId);
    if (productNameIsSet)
        json["product_name"] = ModelBase::toJson (productName);
    if (productShopLinkIsSet)
        json["product_shop_link"] = ModelBase::toJson (productShopLink);
    if (productImageUrlIsSet)
        json["product_image_url"] = ModelBase::toJson (productImageUrl);
    if (serialRegistrationIdIsSet)
        json["serial_registration_id"] = ModelBase::toJson (serialRegistrationId);
    if (registrationDateIsSet)
        json["registration_date"] = ModelBase::toJson (registrationDate);
    if (soundbanksIsSet)
        json["soundbanks"] = ModelBase::toJson (soundbanks);
    if (soundbankPropertiesIsSet)
        json["soundbank_properties"] = ModelBase::toJson (soundbankProperties);
    return json;
}

bool UserProduct::fromJson (const web::json::value& json)
{
    // Each read stands to the left of && so that it runs even after an earlier one failed. With
    // "ok && read" the first bad field would stop the reading of the ones behind it. If product_id
    // fails and product_name is fine, the name is still filled in and the result stays false.
    bool ok = true;
    ok = readJsonField (json, "product_id", productId, productIdIsSet) && ok;
    ok = readJsonField (json, "product_name", productName, productNameIsSet) && ok;
    ok = readJsonField (json, "product_shop_link", productShopLink, productShopLinkIsSet) && ok;
    ok = readJsonField (json, "product_image_url", productImageUrl, productImageUrlIsSet) && ok;
    ok = readJsonField (json, "serial_registration_id", serialRegistrationId,
                        serialRegistrationIdIsSet)
         && ok;
    ok = readJsonField (json, "registration_date", registrationDate, registrationDateIsSet) && ok;
    ok = readJsonField (json, "soundbanks", soundbanks, soundbanksIsSet) && ok;
    ok = readJsonField (json, "soundbank_properties", soundbankProperties, soundbankPropertiesIsSet)
         && ok;
    return ok;
}

void UserProduct::toMultipart (std::shared_ptr<MultipartFormData> multipart,
                               const std::string& namePrefix) const
{
    // The prefix goes in front of each part name, which lets a nested model's parts be told from
    // those of the model around it. fromMultipart builds it with the same helper, so both sides
    // must be given the same namePrefix.
    const auto prefix = makeMultipartPrefix (namePrefix);
    if (productIdIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "product_id", productId, ""));
    if (productNameIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "product_name", productName, ""));
    if (productShopLinkIsSet)
        multipart->add (
            ModelBase::toHttpContent (prefix + "product_shop_link", productShopLink, ""));
    if (productImageUrlIsSet)
        multipart->add (
            ModelBase::toHttpContent (prefix + "product_image_url", productImageUrl, ""));
    if (serialRegistrationIdIsSet)
        multipart->add (
            ModelBase::toHttpContent (prefix + "serial_registration_id", serialRegistrationId, ""));
    if (soundbanksIsSet)
        multipart->add (ModelBase::toHttpContent (prefix + "soundbanks", soundbanks, ""));
    if (soundbankPropertiesIsSet)
        multipart->add (
            ModelBase::toHttpContent (prefix + "soundbank_properties", soundbankProperties, ""));
}

bool UserProduct::fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                                 const std::string& namePrefix)
{
    const auto prefix = makeMultipartPrefix (namePrefix);
    // Collects the result as fromJson does: each part is tried, and one failure makes the whole
    // result false without undoing the fields already read.
    bool ok = true;
    ok = readMultipartField (*multipart, prefix + "product_id", productId, productIdIsSet) && ok;
    ok = readMultipartField (*multipart, prefix + "product_name", productName, productNameIsSet)
         && ok;
    ok = readMultipartField (*multipart, prefix + "product_shop_link", productShopLink,
                             productShopLinkIsSet)
         && ok;
    ok = readMultipartField (*multipart, prefix + "product_image_url", productImageUrl,
                             productImageUrlIsSet)
         && ok;
    ok = readMultipartField (*multipart, prefix + "serial_registration_id", serialRegistrationId,
                             serialRegistrationIdIsSet)
         && ok;
    // The two vectors go through the list reader, while the single values above use
    // readMultipartField.
    ok = readMultipartList (*multipart, prefix + "soundbanks", soundbanks, soundbanksIsSet) && ok;
    ok = readMultipartList (*multipart, prefix + "soundbank_properties", soundbankProperties,
                            soundbankPropertiesIsSet)
         && ok;
    return ok;
}

// Gives 0 while no id was read or set, so ask hasProductId first where 0 must not pass for an id.
int64_t UserProduct::getProductId() const
{
    return productId;
}

// Raises the flag for any value, 0 included; a product id set to 0 is therefore written out by
// toJson.
void UserProduct::setProductId (int64_t value)
{
    productId = value;
    productIdIsSet = true;
}

// Returns a copy, which stays valid after the model is gone; it is empty while the name was never
// filled.
std::string UserProduct::getProductName() const
{
    return productName;
}

void UserProduct::setProductName (const std::string& value)
{
    productName = value;
    productNameIsSet = true;
}

std::string UserProduct::getProductShopLink() const
{
    return productShopLink;
}

void UserProduct::setProductShopLink (const std::string& value)
{
    productShopLink = value;
    productShopLinkIsSet = true;
}

std::string UserProduct::getProductImageUrl() const
{
    return productImageUrl;
}

void UserProduct::setProductImageUrl (const std::string& value)
{
    productImageUrl = value;
    productImageUrlIsSet = true;
}

int64_t UserProduct::getRegistrationDate() const
{
    return registrationDate;
}

void UserProduct::setRegistrationDate (int64_t value)
{
    registrationDate = value;
    registrationDateIsSet = true;
}

// As with the product id, 0 may mean unset, and hasSerialRegistrationId tells the two apart.
int64_t UserProduct::getSerialRegistrationId() const
{
    return serialRegistrationId;
}

void UserProduct::setSerialRegistrationId (int64_t value)
{
    serialRegistrationId = value;
    serialRegistrationIdIsSet = true;
}

// Hands out the member itself, not a copy, so the reference lives only as long as this object.
// Adding elements through it does not raise soundbanksIsSet; the writers include the list only
// once setSoundbanks or a reader has raised the flag.
std::vector<std::shared_ptr<SoundBank>>& UserProduct::getSoundbanks()
{
    return soundbanks;
}

// Copies the vector but not the SoundBank objects: both vectors then point to the same ones, and a
// change to an element shows in both.
void UserProduct::setSoundbanks (const std::vector<std::shared_ptr<SoundBank>>& value)
{
    soundbanks = value;
    soundbanksIsSet = true;
}

std::vector<std::string>& UserProduct::getSoundbankProperties()
{
    return soundbankProperties;
}

// Raises the flag for an empty list too, which makes toJson write the key instead of leaving it
// out.
void UserProduct::setSoundbankProperties (const std::vector<std::string>& value)
{
    soundbankProperties = value;
    soundbankPropertiesIsSet = true;
}
} // namespace org::openapitools::client::model
