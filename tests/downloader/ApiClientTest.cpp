#include "downloader/webclient/ApiException.h"
#include "downloader/webclient/ModelBase.h"
#include "tests/downloader/WebClientFixture.h"

#include <gtest/gtest.h>

#include <regex>

using org::openapitools::client::api::ApiException;
using org::openapitools::client::model::HttpContent;
using org::openapitools::client::model::IHttpBody;
using org::openapitools::client::model::ModelBase;
using org::openapitools::client::model::MultipartFormData;

namespace
{
using StringMap = std::map<std::string, std::string>;
using FileMap = std::map<std::string, std::shared_ptr<HttpContent>>;

class TextBody : public IHttpBody
{
public:
    explicit TextBody (std::string t) : text (std::move (t)) {}
    void writeTo (std::ostream& stream) override { stream << text; }

private:
    std::string text;
};

std::string written (MultipartFormData& form)
{
    std::stringstream text;
    form.writeTo (text);
    return text.str();
}

class ApiClientTest : public kestrova::test::WebClientFixture
{
protected:
    kestrova::standin::RecordedRequest send (const std::string& path, const StringMap& query,
                                             const std::shared_ptr<IHttpBody>& body,
                                             const StringMap& headers, const StringMap& form,
                                             const FileMap& files, const std::string& contentType)
    {
        const auto before = server->getRequestCount();
        const auto response =
            client->callApi (path, "POST", query, body, headers, form, files, contentType).get();
        EXPECT_EQ (response.status_code(), 404); // nothing is routed there
        const auto requests = server->getRequests();
        EXPECT_EQ (requests.size(), before + 1);
        return requests.empty() ? kestrova::standin::RecordedRequest() : requests.back();
    }
};

TEST_F (ApiClientTest, MalformedCallsAreRefusedBeforeAnythingIsSent)
{
    auto file = ModelBase::toHttpContent ("f", std::string ("data"));
    const auto body = std::make_shared<TextBody> ("b");
    struct Case
    {
        std::shared_ptr<IHttpBody> body;
        StringMap form;
        FileMap files;
        std::string contentType;
        std::string message;
    };
    const Case cases[] = {
        { body, { { "a", "1" } }, {}, "application/json", "Cannot have body and form params" },
        { body, {}, { { "f", file } }, "multipart/form-data", "Cannot have body and file params" },
        { nullptr,
          {},
          { { "f", file } },
          "application/json",
          "Operations with file parameters must be called with multipart/form-data" },
        { nullptr,
          {},
          { { "f", file } },
          "multipart/form-data; charset=utf-8",
          "Operations with file parameters must be called with multipart/form-data" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        try
        {
            client->callApi ("/x", "POST", {}, c.body, {}, c.form, c.files, c.contentType);
            ADD_FAILURE() << "no exception";
        }
        catch (const ApiException& error)
        {
            EXPECT_EQ (error.error_code().value(), 400);
            EXPECT_EQ (error.error_code().category(), std::generic_category());
            EXPECT_EQ (std::string (error.what()), c.message);
            EXPECT_EQ (error.getContent(), nullptr);
        }
    }
    EXPECT_EQ (server->getRequestCount(), 0u);
}

TEST_F (ApiClientTest, AnInvalidBaseUrlOrPathRaisesFromTheCall)
{
    const auto goodBase = configuration->getBaseUrl();
    const std::pair<std::string, std::string> cases[] = {
        { "https://bad host/rest", "/x" },
        { goodBase, "/bad path" },
    };
    for (const auto& [base, path] : cases)
    {
        SCOPED_TRACE (base + path);
        configuration->setBaseUrl (base);
        EXPECT_THROW (client->callApi (path, "GET", {}, nullptr, {}, {}, {}, "application/json"),
                      web::uri_exception);
    }
    EXPECT_EQ (server->getRequestCount(), 0u);
}

TEST_F (ApiClientTest, BodiesFollowTheFirstRuleThatApplies)
{
    auto file =
        ModelBase::toHttpContent ("upload", std::string ("bytes\r\n"), "application/octet-stream");
    file->setFileName ("a.bin");

    const auto multipart = send ("/m", {}, nullptr, {}, { { "b", "2" }, { "a", "1" } },
                                 { { "upload", file } }, "multipart/form-data");
    const auto type = multipart.findHeader ("Content-Type").value_or ("");
    const std::string typePrefix = "multipart/form-data; boundary=";
    ASSERT_EQ (type.rfind (typePrefix, 0), 0u) << type;
    const auto b = type.substr (typePrefix.size());
    EXPECT_EQ (multipart.body,
               "\r\n--" + b
                   + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
                     "\r\n--"
                   + b
                   + "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2"
                     "\r\n--"
                   + b
                   + "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"a.bin\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\nbytes\r\n"
                     "\r\n--"
                   + b + "--\r\n");

    const auto given = send ("/b", {}, std::make_shared<TextBody> ("<x/>"), {}, {}, {}, "text/xml");
    EXPECT_EQ (given.body, "<x/>");
    EXPECT_EQ (given.findHeader ("Content-Type"), "text/xml");

    const auto jsonForm =
        send ("/j", {}, nullptr, {}, { { "name", "a \"b\"" } }, {}, "application/json");
    EXPECT_EQ (web::json::value::parse (jsonForm.body),
               web::json::value::parse (R"({"name":"a \"b\""})"));
    EXPECT_EQ (jsonForm.findHeader ("Content-Type"), "application/json");

    const auto jsonEmpty = send ("/e", {}, nullptr, {}, {}, {}, "application/json");
    EXPECT_EQ (jsonEmpty.body, "");
    EXPECT_FALSE (jsonEmpty.findHeader ("Content-Type").has_value());

    const auto urlEncoded =
        send ("/u", {}, nullptr, {}, { { "password", "a b&c;d=e%f+g" }, { "email", "x@y" } }, {},
              "application/x-www-form-urlencoded");
    EXPECT_EQ (urlEncoded.body, "email=x@y&password=a%20b%26c%3Bd%3De%25f%2Bg");
}

TEST_F (ApiClientTest, QueryAndHeadersAreAddedInKeyOrderWithAUserAgentAlways)
{
    const auto withQuery =
        send ("/q", { { "b", "x y" }, { "a", "&=" } }, nullptr,
              { { "X-Second", "2" }, { "X-First", "1" } }, {}, {}, "application/json");
    EXPECT_EQ (withQuery.target, "/rest/q?a=%26%3D&b=x%20y");
    EXPECT_EQ (withQuery.findHeader ("X-First"), "1");
    EXPECT_EQ (withQuery.findHeader ("X-Second"), "2");
    EXPECT_EQ (withQuery.findHeader ("User-Agent"), "");

    const auto ownAgent =
        send ("/q", {}, nullptr, { { "user-agent", "Tester/1" } }, {}, {}, "application/json");
    EXPECT_EQ (ownAgent.findHeader ("User-Agent"), "Tester/1");
    int agents = 0;
    for (const auto& header : ownAgent.headers)
        agents += juce::String (header.first).equalsIgnoreCase ("User-Agent") ? 1 : 0;
    EXPECT_EQ (agents, 1);
}

TEST (MultipartFormData, WritesPartsByteForByteWithAFreshUuidBoundary)
{
    MultipartFormData form;
    form.add (ModelBase::toHttpContent ("a", std::string ("1")));
    const auto b = form.getBoundary();
    EXPECT_TRUE (std::regex_match (
        b, std::regex ("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << b;
    EXPECT_NE (b, MultipartFormData().getBoundary());
    EXPECT_EQ (written (form), "\r\n--" + b
                                   + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--"
                                   + b + "--\r\n");

    MultipartFormData unnamed;
    auto part = std::make_shared<HttpContent>();
    part->setContentDisposition ("inline");
    part->setData (std::make_shared<std::stringstream> (std::string ("\0z", 2)));
    unnamed.add (part);
    const auto u = unnamed.getBoundary();
    EXPECT_EQ (written (unnamed), "\r\n--" + u + "\r\nContent-Disposition: inline\r\n\r\n"
                                      + std::string ("\0z", 2) + "\r\n--" + u + "--\r\n");
    // Writing twice gives the same text: each part's data is read from its start.
    EXPECT_EQ (written (unnamed), written (unnamed));
}

TEST (MultipartFormData, ALaterPartWithTheSameNameWinsTheLookupButBothAreWritten)
{
    MultipartFormData form;
    form.add (ModelBase::toHttpContent ("n", std::string ("first")));
    form.add (ModelBase::toHttpContent ("n", std::string ("second")));
    std::string value;
    EXPECT_TRUE (ModelBase::fromHttpContent (form.getContent ("n"), value));
    EXPECT_EQ (value, "second");
    EXPECT_FALSE (form.hasContent ("other"));
    EXPECT_FALSE (ModelBase::fromHttpContent (form.getContent ("other"), value));
    EXPECT_EQ (value, "second");
    const auto text = written (form);
    EXPECT_NE (text.find ("first"), std::string::npos);
    EXPECT_NE (text.find ("second"), std::string::npos);
}

TEST (ModelBaseConversions, ScalarsFollowTheirRules)
{
    int32_t small = -1;
    int64_t big = -1;
    EXPECT_FALSE (ModelBase::fromJson (web::json::value::string ("5"), small));
    EXPECT_EQ (small, 0);
    EXPECT_FALSE (ModelBase::fromJson (web::json::value::number (5.9), big));
    EXPECT_EQ (big, 0) << "a fraction where an id belongs is refused, not cut";
    EXPECT_TRUE (ModelBase::fromJson (web::json::value::number (5.0), big));
    EXPECT_EQ (big, 5);
    EXPECT_FALSE (ModelBase::fromJson (web::json::value::null(), big));
    EXPECT_EQ (big, 0);
    EXPECT_THROW (ModelBase::fromJson (web::json::value::boolean (true), big),
                  web::json::json_exception);

    EXPECT_TRUE (ModelBase::fromString ("12abc", big));
    EXPECT_EQ (big, 12);
    EXPECT_TRUE (ModelBase::fromString ("abc", small));
    EXPECT_EQ (small, 0);

    auto copy = ModelBase::toHttpContent (
        "renamed", ModelBase::toHttpContent ("n", std::string ("v"), "text/plain"));
    EXPECT_EQ (copy->getName(), "renamed");
    EXPECT_EQ (copy->getContentType(), "text/plain");
    EXPECT_EQ (copy->getContentDisposition(), "form-data");
    EXPECT_EQ (ModelBase::toHttpContent ("x", std::shared_ptr<HttpContent>())->getName(), "");

    std::stringstream out;
    ModelBase::toHttpContent ("empty", std::string())->writeTo (out);
    copy->writeTo (out);
    copy->writeTo (out);
    EXPECT_EQ (out.str(), "vv");
}
} // namespace
