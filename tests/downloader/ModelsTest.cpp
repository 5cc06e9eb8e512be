/*
 * Checks how the JSON models read and write: which values a field takes, what fromJson returns or
 * throws for the others, and how models travel as multipart forms. The models remember which
 * fields were set and toJson writes just those, so comparing its output shows both values and
 * flags. The first test runs a table of bodies through fromJson; the later ones use setters and
 * toMultipart, then look at the written text or read a form back with fromMultipart. The two
 * readers differ on a bad number: fromJson returns false or throws, while fromMultipart yields 0
 * and returns true.
 */
#include "downloader/webclient/model/CredentialsResponse.h"
#include "downloader/webclient/model/SoundBank.h"
#include "downloader/webclient/model/UserProduct.h"
#include "downloader/webclient/model/UserProductsResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace org::openapitools::client::model;

namespace
{
using Factory = std::function<std::shared_ptr<ModelBase>()>;

// Wraps the construction of T so that models of different types fit into one table; each call
// gives a new, empty model.
template <typename T> Factory make()
{
    return []
    {
        return std::make_shared<T>();
    };
}

struct ReadCase
{
    const char* name;
    Factory factory;
    std::vector<std::string> bodies;    // read one after the other into the same model
    // True when the last body was accepted as a whole; one unfit field makes it false although the
    // other fields are still read.
    std::optional<bool> expectedResult; // of the last read; nullopt: it raises "not a number"
    // A field that was read but refused shows up here with an empty value such as 0 or "", while a
    // null or absent field of a fresh model does not show up at all.
    std::string expectedJson;           // toJson afterwards: the fields read and flagged set
};

// A value that does not fit its field usually makes the read fail without stopping it:
// {"size_mb":12.5,"name":"n"} gives false, size_mb 0 and name "n". An int64 field given a string
// or an object is different: it raises an exception, which ends the read. In that case
// product_name, already read, keeps its value, while soundbanks from the same body stays unset.
TEST (JsonModels, ReadingFollowsTheFieldRulesForEveryEdgeCase)
{
    // The numbers sit where a shortcut would show. 9007199254740993 is 2^53+1 and would end in 992
    // by way of a double; 4294967301 is 2^32+5 and would become 5 if cut to 32 bits. 12.0 is taken
    // as 12 because it has no fraction. A list keeps one entry for each element, even an unfit
    // one, so [5,"x",null] gives three empty models and a false result. A second read replaces a
    // list it contains, but leaves absent or null fields as they were.
    const ReadCase cases[] = {
        { "empty object", make<UserProduct>(), { "{}" }, true, "{}" },
        // A value that is no object reads as no model, never as one of zeros.
        { "array", make<UserProduct>(), { "[1,2]" }, false, "{}" },
        { "string", make<SoundBank>(), { "\"id\"" }, false, "{}" },
        { "number", make<CredentialsResponse>(), { "5" }, false, "{}" },
        { "null", make<UserProductsResponse>(), { "null" }, false, "{}" },
        { "name of the wrong type",
          make<UserProduct>(),
          { R"({"product_id":1,"product_name":7,"product_shop_link":"s"})" },
          false,
          R"({"product_id":1,"product_name":"","product_shop_link":"s"})" },
        { "int32 from a float",
          make<SoundBank>(),
          { R"({"size_mb":12.5,"name":"n"})" },
          false,
          R"({"size_mb":0,"name":"n"})" },
        { "int32 from a string",
          make<SoundBank>(),
          { R"({"size_mb":"5"})" },
          false,
          R"({"size_mb":0})" },
        { "int32 from a boolean",
          make<SoundBank>(),
          { R"({"size_mb":true})" },
          false,
          R"({"size_mb":0})" },
        // A fraction where an id belongs is refused, never cut to another id.
        { "int64 from a float",
          make<UserProduct>(),
          { R"({"product_id":17.9})" },
          false,
          R"({"product_id":0})" },
        { "int64 from a negative float",
          make<SoundBank>(),
          { R"({"id":-17.9})" },
          false,
          R"({"id":0})" },
        { "int64 from a whole float",
          make<SoundBank>(),
          { R"({"id":12.0,"size_mb":3})" },
          true,
          R"({"id":12,"size_mb":3})" },
        { "int64 from a string",
          make<UserProduct>(),
          { R"({"product_name":"kept","serial_registration_id":"12","soundbanks":[]})" },
          std::nullopt,
          R"({"product_name":"kept"})" },
        { "int64 from an object", make<SoundBank>(), { R"({"id":{}})" }, std::nullopt, "{}" },
        { "ids above 2^53",
          make<UserProduct>(),
          { R"({"product_id":9007199254740993,"serial_registration_id":-9223372036854775807})" },
          true,
          R"({"product_id":9007199254740993,"serial_registration_id":-9223372036854775807})" },
        { "int64 at the ends of its range",
          make<SoundBank>(),
          { R"({"id":-9223372036854775808,"size_mb":-2147483648})" },
          true,
          R"({"id":-9223372036854775808,"size_mb":-2147483648})" },
        { "int64 from a float just inside its range",
          make<SoundBank>(),
          { R"({"id":-9.2e18,"size_mb":2147483647})" },
          true,
          R"({"id":-9200000000000000000,"size_mb":2147483647})" },
        // Numbers out of a field's range fail and read as 0, never wrapped or undefined.
        { "int64 from 1e19",
          make<UserProduct>(),
          { R"({"product_id":1e19,"product_name":"n"})" },
          false,
          R"({"product_id":0,"product_name":"n"})" },
        { "int64 from -1e19",
          make<SoundBank>(),
          { R"({"id":-1e19})" },
          false,
          R"({"id":0})" },
        { "int64 from 1e300",
          make<UserProduct>(),
          { R"({"serial_registration_id":1e300})" },
          false,
          R"({"serial_registration_id":0})" },
        // Past the double range the parser reads infinity: no number a model can hold.
        { "int64 from 1e400",
          make<UserProduct>(),
          { R"({"serial_registration_id":1e400})" },
          false,
          R"({"serial_registration_id":0})" },
        { "int64 from -1e400",
          make<SoundBank>(),
          { R"({"id":-1e400})" },
          false,
          R"({"id":0})" },
        { "int32 from 1e400",
          make<SoundBank>(),
          { R"({"size_mb":1e400,"id":4})" },
          false,
          R"({"size_mb":0,"id":4})" },
        { "int64 from 2^63",
          make<SoundBank>(),
          { R"({"id":9223372036854775808})" },
          false,
          R"({"id":0})" },
        { "int64 from 2^64-1",
          make<SoundBank>(),
          { R"({"id":18446744073709551615})" },
          false,
          R"({"id":0})" },
        { "int64 from an integer past 2^64",
          make<SoundBank>(),
          { R"({"id":99999999999999999999})" },
          false,
          R"({"id":0})" },
        { "int32 from 2^31",
          make<SoundBank>(),
          { R"({"size_mb":2147483648,"id":4})" },
          false,
          R"({"size_mb":0,"id":4})" },
        { "int32 from 2^32+5",
          make<UserProductsResponse>(),
          { R"({"meta":{"count":4294967301}})" },
          false,
          R"({"meta":{"count":0}})" },
        { "int32 below its range",
          make<SoundBank>(),
          { R"({"size_mb":-2147483649})" },
          false,
          R"({"size_mb":0})" },
        { "null leaves a field unset",
          make<UserProduct>(),
          { R"({"soundbanks":null,"product_name":null})" },
          true,
          "{}" },
        { "list from an object",
          make<UserProduct>(),
          { R"({"soundbanks":{"id":1}})" },
          false,
          R"({"soundbanks":[]})" },
        { "list with null and object",
          make<UserProduct>(),
          { R"({"soundbanks":[null,{"id":3}]})" },
          false,
          R"({"soundbanks":[{},{"id":3}]})" },
        { "list of no objects",
          make<UserProduct>(),
          { R"({"soundbanks":[5,"x",null]})" },
          false,
          R"({"soundbanks":[{},{},{}]})" },
        { "string list with other types",
          make<UserProduct>(),
          { R"({"soundbank_properties":["a",5,null," b "]})" },
          false,
          R"({"soundbank_properties":["a","",""," b "]})" },
        { "meta of the wrong type",
          make<UserProductsResponse>(),
          { R"({"meta":3})" },
          false,
          R"({"meta":{}})" },
        { "login reply with an empty credential",
          make<CredentialsResponse>(),
          { R"({"meta":{"count":2,"status":200},"data":[{"api_key":"k","token":"t"},{}]})" },
          true,
          R"({"meta":{"count":2,"status":200},"data":[{"api_key":"k","token":"t"},{}]})" },
        { "second read merges",
          make<UserProduct>(),
          { R"({"product_id":1,"product_name":"first"})",
            R"({"product_name":"second","product_image_url":null})" },
          true,
          R"({"product_id":1,"product_name":"second"})" },
        { "second read replaces lists",
          make<UserProduct>(),
          { R"({"soundbanks":[{"id":1},{"id":2}]})", R"({"soundbanks":[{"id":3}]})" },
          true,
          R"({"soundbanks":[{"id":3}]})" },
        { "null on a second read keeps the value",
          make<SoundBank>(),
          { R"({"name":"kept"})", R"({"name":null})" },
          true,
          R"({"name":"kept"})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = c.factory();
        // Reads the bodies before the last without checking their results; comparing i + 1 with
        // the size avoids an unsigned size - 1, which would wrap for an empty list.
        for (size_t i = 0; i + 1 < c.bodies.size(); ++i)
            model->fromJson (web::json::value::parse (c.bodies[i]));

        // Parsed before the try, so bad JSON in the table is not mistaken for the exception
        // fromJson should raise.
        const auto last = web::json::value::parse (c.bodies.back());
        if (c.expectedResult.has_value())
        {
            EXPECT_EQ (model->fromJson (last), *c.expectedResult);
        }
        else
        {
            try
            {
                model->fromJson (last);
                ADD_FAILURE() << "no exception";
            }
            catch (const web::json::json_exception& error)
            {
                // The text is checked too, since other JSON errors use the same exception type.
                EXPECT_STREQ (error.what(), "not a number");
            }
        }
        // Also runs after an exception, to pin down what the model holds from the interrupted
        // read. Comparing parsed values ignores spacing in the table.
        EXPECT_EQ (model->toJson(), web::json::value::parse (c.expectedJson))
            << model->toJson().serialize();
    }
}

// Setting a field marks it as set whatever the value: an empty name is written as "" and a null
// meta as null, where an untouched model writes {}.
TEST (JsonModels, ASetFieldIsWrittenEvenWithItsConstructedValue)
{
    UserProduct product;
    EXPECT_EQ (product.toJson(), web::json::value::object());
    product.setProductName ("");
    EXPECT_EQ (product.toJson(), web::json::value::parse (R"({"product_name":""})"));

    UserProductsResponse response;
    response.setMeta (nullptr);
    EXPECT_EQ (response.toJson(), web::json::value::parse (R"({"meta":null})"));
}

// Collects the part names in the order written, by searching the form's text for the marker and
// reading up to the next quote, so a header with name="bank.id" gives bank.id. A name must not
// contain a quote, and part content holding the marker would be counted as a part.
std::vector<std::string> partNames (MultipartFormData& form)
{
    std::stringstream text;
    form.writeTo (text);
    std::vector<std::string> names;
    // The leading "; " keeps the end of a filename=" parameter from matching.
    const std::string marker = "; name=\"";
    for (auto at = text.str().find (marker); at != std::string::npos;
         at = text.str().find (marker, at + 1))
    {
        const auto start = at + marker.size();
        names.push_back (text.str().substr (start, text.str().find ('"', start) - start));
    }
    return names;
}

TEST (JsonModels, MultipartPartNamesTakeThePrefixWithOneDot)
{
    SoundBank bank;
    bank.setId (3);
    bank.setName ("n");

    // A dot is added between prefix and field name unless the prefix is empty or already ends with
    // one. size_mb is not set on the bank, so it must give no part.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { "bank", { "bank.id", "bank.name" } },
        { "bank.", { "bank.id", "bank.name" } },
        { "", { "id", "name" } },
    };
    for (const auto& [prefix, expected] : cases)
    {
        SCOPED_TRACE (prefix);
        // A new form for each prefix, since toMultipart adds its parts to the form it is given.
        auto form = std::make_shared<MultipartFormData>();
        bank.toMultipart (form, prefix);
        EXPECT_EQ (partNames (*form), expected);
    }
}

// Fixes the written form byte for byte: meta goes out as a JSON part with a content type, data as
// JSON text without one, and fields that were not set leave no trace.
TEST (JsonModels, MultipartOutputOfAModelIsExactAndReadsBack)
{
    UserProductsResponse response;
    auto meta = std::make_shared<UserProductsResponse_meta>();
    meta->setCount (1);
    response.setMeta (meta);
    auto product = std::make_shared<UserProduct>();
    // 2^53+1 has no exact double, so it shows whether the id stays an integer through writing and
    // reading.
    product->setProductId (9007199254740993LL);
    product->setSoundbankProperties ({ "A" });
    response.setData ({ product });

    auto form = std::make_shared<MultipartFormData>();
    response.toMultipart (form, "r");
    std::stringstream text;
    form->writeTo (text);

    const auto b = form->getBoundary();
    const std::string expected =
        "\r\n--" + b
        + "\r\nContent-Disposition: form-data; name=\"r.meta\"\r\nContent-Type: "
          "application/json\r\n\r\n"
          "{\"count\":1}"
          "\r\n--"
        + b
        + "\r\nContent-Disposition: form-data; name=\"r.data\"\r\n\r\n"
          "[{\"product_id\":9007199254740993,\"soundbank_properties\":[\"A\"]}]"
          "\r\n--"
        + b + "--\r\n";
    EXPECT_EQ (text.str(), expected);

    UserProductsResponse copy;
    // Written with "r" and read with "r.": both lead to r.meta and r.data.
    EXPECT_TRUE (copy.fromMultipart (form, "r."));
    EXPECT_EQ (copy.toJson(), response.toJson());
    ASSERT_EQ (copy.getData().size(), 1u);
    EXPECT_EQ (copy.getData()[0]->getProductId(), 9007199254740993LL);
}

TEST (JsonModels, AMetaSetToNullBecomesOneEmptyPart)
{
    CredentialsResponse response;
    response.setMeta (nullptr);
    auto form = std::make_shared<MultipartFormData>();
    response.toMultipart (form, "x");

    std::stringstream text;
    form->writeTo (text);
    const auto b = form->getBoundary();
    EXPECT_EQ (text.str(), "\r\n--" + b + "\r\nContent-Disposition: \r\n\r\n\r\n--" + b + "--\r\n");

    // The written part has no name, so reading finds nothing under x.meta: the null is lost on the
    // way and meta comes back unset.
    CredentialsResponse copy;
    EXPECT_TRUE (copy.fromMultipart (form, "x"));
    EXPECT_EQ (copy.toJson(), web::json::value::object());
}

// The text "many" gives size_mb 0 and a true result, unlike fromJson, which returns false for a
// string in that field; "-42" is read as -42. The parts are built from strings so that they can
// hold text that is no number.
TEST (JsonModels, FromMultipartReportsAnIntegerPartThatIsNotANumberAsZero)
{
    auto form = std::make_shared<MultipartFormData>();
    form->add (ModelBase::toHttpContent ("size_mb", std::string ("many")));
    form->add (ModelBase::toHttpContent ("id", std::string ("-42")));
    SoundBank bank;
    EXPECT_TRUE (bank.fromMultipart (form, ""));
    EXPECT_EQ (bank.getSizeMb(), 0);
    EXPECT_EQ (bank.getId(), -42);

    // Broken JSON in a part reaches the caller as an exception instead of a false result.
    auto broken = std::make_shared<MultipartFormData>();
    broken->add (ModelBase::toHttpContent ("meta", std::string ("{not json"), "application/json"));
    UserProductsResponse response;
    EXPECT_THROW (response.fromMultipart (broken, ""), web::json::json_exception);
}
} // namespace
