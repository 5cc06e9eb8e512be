#pragma once

#include "downloader/webclient/ModelBase.h"
#include "downloader/webclient/model/SoundBank.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace org::openapitools::client::model
{
/** JSON model of one product that the user owns, with its soundbank packages.
    Every field may be missing; a field read or set carries its own is-set flag. Filled once on
    one thread (an HTTP task thread), read-only afterwards. */
class UserProduct : public ModelBase
{
public:
    UserProduct() = default;
    ~UserProduct() override = default;

    void validate() override;
    web::json::value toJson() const override;
    bool fromJson (const web::json::value& json) override;
    void toMultipart (std::shared_ptr<MultipartFormData> multipart,
                      const std::string& namePrefix) const override;
    bool fromMultipart (std::shared_ptr<MultipartFormData> multipart,
                        const std::string& namePrefix) override;

    bool hasProductId() const { return productIdIsSet; }
    int64_t getProductId() const;
    void setProductId (int64_t value);
    std::string getProductName() const;
    void setProductName (const std::string& value);
    std::string getProductShopLink() const;
    void setProductShopLink (const std::string& value);
    std::string getProductImageUrl() const;
    void setProductImageUrl (const std::string& value);
    bool hasSerialRegistrationId() const { return serialRegistrationIdIsSet; }
    int64_t getSerialRegistrationId() const;
    void setSerialRegistrationId (int64_t value);
    /** The date the product entered the account, larger meaning later; 0 when missing. */
    int64_t getRegistrationDate() const;
    void setRegistrationDate (int64_t value);
    std::vector<std::shared_ptr<SoundBank>>& getSoundbanks();
    void setSoundbanks (const std::vector<std::shared_ptr<SoundBank>>& value);
    std::vector<std::string>& getSoundbankProperties();
    void setSoundbankProperties (const std::vector<std::string>& value);

private:
    int64_t productId = 0;
    bool productIdIsSet = false;
    std::string productName;
    bool productNameIsSet = false;
    std::string productShopLink;
    bool productShopLinkIsSet = false;
    std::string productImageUrl;
    bool productImageUrlIsSet = false;
    int64_t serialRegistrationId = 0;
    bool serialRegistrationIdIsSet = false;
    int64_t registrationDate = 0;
    bool registrationDateIsSet = false;
    std::vector<std::shared_ptr<SoundBank>> soundbanks;
    bool soundbanksIsSet = false;
    std::vector<std::string> soundbankProperties;
    bool soundbankPropertiesIsSet = false;
};
} // namespace org::openapitools::client::model
