// The object-storage and SMS services of the local cloud as a real process:
// objects stored, listed, fetched and deleted; the cut and slow answers of
// the failure script; and the SMS signature check against requests signed
// here with OpenSSL alone.
#include "LocalCloudProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>
#include <map>
#include <string>

using LocalCloud::FLocalCloudProcess;
using Json = nlohmann::json;

namespace
{
	// Each test gets a new process, so stored objects and used nonces do not carry over from one
	// test to the next.
	class LocalCloudStorageAndSms : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs
			// against a cloud that did not start.
			ASSERT_TRUE(Cloud.Start(R"({"services": {
				"storage": {"kind": "object_storage", "objects": {"/bucket/seed.txt": "seeded"}},
				"sms": {"kind": "sms", "access_keys": {"test-id": "test-secret"}}}})"))
				<< Cloud.Error();
		}

		httplib::Client Client(const std::string& Service) const
		{
			httplib::Client Result("127.0.0.1", Cloud.Port(Service));
			Result.set_read_timeout(30, 0);
			// The targets here are sent as written, encoded or not.
			Result.set_url_encode(false);
			return Result;
		}

		FLocalCloudProcess Cloud;
	};

	// Percent-encodes all but letters, digits and "-_.~", with upper-case hex: a space becomes
	// %20, never "+". The signature covers the encoded text, so both sides must encode alike to
	// the letter.
	std::string Encode(const std::string& Text)
	{
		static const char Hex[] = "0123456789ABCDEF";
		std::string Out;
		// The bytes are read as unsigned because a negative char would be undefined for isalnum
		// and would index outside Hex. Byte 0xE6 gives Hex[14] and Hex[6], "%E6".
		for (const unsigned char C : Text)
		{
			if (isalnum(C) || C == '-' || C == '_' || C == '.' || C == '~')
			{
				Out.push_back(static_cast<char>(C));
			}
			else
			{
				Out += {'%', Hex[C >> 4], Hex[C & 15]};
			}
		}
		return Out;
	}

	std::string UtcStamp(std::time_t When)
	{
		char Text[32];
		std::tm Parts{};
		// gmtime_r fills the parts in UTC, which is what the literal Z in the format claims.
		gmtime_r(&When, &Parts);
		std::strftime(Text, sizeof(Text), "%Y-%m-%dT%H:%M:%SZ", &Parts);
		return Text;
	}

	// A SendSms query signed with Secret, every key and value encoded.
	std::string SignedQuery(std::map<std::string, std::string> Params, const std::string& Secret)
	{
		std::string Query;
		// The map yields its keys in byte order, which is the order the signature is made over; an
		// unsorted container would break it.
		for (const auto& [Key, Value] : Params)
		{
			Query += Query.empty() ? "" : "&";
			Query += Encode(Key);
			Query += '=';
			Query += Encode(Value);
		}
		// The finished query is encoded a second time as a whole, so a "+" in a value is %2B in
		// the query and %252B here. %2F is the encoded path "/".
		const std::string ToSign = "GET&%2F&" + Encode(Query);
		// The "&" belongs to the key; without it each signature would differ.
		const std::string Key = Secret + "&";
		unsigned char Digest[EVP_MAX_MD_SIZE];
		unsigned int Size = 0;
		HMAC(EVP_sha1(), Key.data(), static_cast<int>(Key.size()), reinterpret_cast<const unsigned char*>(ToSign.data()), ToSign.size(), Digest, &Size);
		// A SHA-1 digest of 20 bytes becomes 28 base64 characters, and EVP_EncodeBlock adds a zero
		// byte, so 40 is enough. It returns the length without that zero, which the resize cuts
		// to.
		std::string Signature(40, '\0');
		Signature.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Signature.data()), Digest, static_cast<int>(Size)));
		// The signature is added last because it cannot cover itself, and encoded because base64
		// may contain "+", "/" and "=".
		return Query + "&Signature=" + Encode(Signature);
	}

	std::map<std::string, std::string> SmsParams(const std::string& Nonce)
	{
		// The values include a plus sign, a comma, UTF-8 bytes and JSON quotes, so a slip in the
		// encoding shows up as a wrong signature. The timestamp is the current time because an old
		// one is refused.
		return {
			{"AccessKeyId", "test-id"}, {"Action", "SendSms"}, {"Format", "JSON"}, {"PhoneNumbers", "+8613800000000,13900000000"},
			{"RegionId", "cn-hangzhou"}, {"SignName", "\xE6\xB5\x8B\xE8\xAF\x95"}, {"SignatureMethod", "HMAC-SHA1"}, {"SignatureNonce", Nonce},
			{"SignatureVersion", "1.0"}, {"TemplateCode", "SMS_1"}, {"TemplateParam", R"({"code":"1234"})"}, {"Timestamp", UtcStamp(std::time(nullptr))},
			{"Version", "2017-05-25"},
		};
	}
}

TEST_F(LocalCloudStorageAndSms, ObjectsArePutListedFetchedAndDeleted)
{
	httplib::Client Storage = Client("storage");
	auto Seed = Storage.Get("/bucket/seed.txt");
	ASSERT_TRUE(Seed);
	EXPECT_EQ(Seed->status, 200);
	EXPECT_EQ(Seed->body, "seeded");

	// The length is given because the content starts with a zero byte. The encoded space in the
	// target is decoded in the stored key.
	auto Put = Storage.Put("/bucket/sub/a%20b.bin", std::string("\0\1\2", 3), "application/octet-stream");
	ASSERT_TRUE(Put);
	EXPECT_EQ(Json::parse(Put->body)["key"], "/bucket/sub/a b.bin");
	auto Posted = Storage.Post("/bucket/form?x=1", "", "text/plain");
	ASSERT_TRUE(Posted);
	EXPECT_EQ(Json::parse(Posted->body)["query"], "x=1");

	auto List = Storage.Get("/bucket/");
	ASSERT_TRUE(List);
	const Json Objects = Json::parse(List->body)["objects"];
	// The seeded object and the one that was PUT; the POST to "/bucket/form" adds none to the
	// list.
	ASSERT_EQ(Objects.size(), 2u);
	EXPECT_EQ(Objects[0]["key"], "/bucket/seed.txt");
	EXPECT_EQ(Objects[1]["key"], "/bucket/sub/a b.bin");
	EXPECT_EQ(Objects[1]["size"], 3);

	auto Deleted = Storage.Delete("/bucket/seed.txt");
	ASSERT_TRUE(Deleted);
	EXPECT_EQ(Deleted->status, 204);
	auto Gone = Storage.Get("/bucket/seed.txt");
	ASSERT_TRUE(Gone);
	EXPECT_EQ(Gone->status, 404);

	// The record keeps the target as it came, encoded.
	const Json Records = Cloud.Records("storage");
	ASSERT_GE(Records.size(), 2u);
	// Record 0 is the GET of the seeded object, so the PUT is record 1.
	EXPECT_EQ(Records[1]["target"], "/bucket/sub/a%20b.bin");
	EXPECT_EQ(Records[1]["method"], "PUT");
	EXPECT_EQ(Records[1]["body_size"], 3);
}

TEST_F(LocalCloudStorageAndSms, CutAndSlowAnswersOfTheFailureScript)
{
	ASSERT_TRUE(Cloud.SetScript(R"([
		{"service": "storage", "path": "/cut", "action": "cut", "body": "0123456789"},
		{"service": "storage", "path": "/slow", "action": "slow", "body": "abcdef", "piece_bytes": 2, "seconds": 0.01}])"));
	httplib::Client Storage = Client("storage");
	auto Cut = Storage.Get("/cut");
	EXPECT_FALSE(Cut) << "a body shorter than announced is no complete answer";
	auto Slow = Storage.Get("/slow");
	ASSERT_TRUE(Slow);
	EXPECT_EQ(Slow->status, 200);
	// The six bytes are sent in pieces of 2, and the client must still put them together into the
	// whole body.
	EXPECT_EQ(Slow->body, "abcdef");
}

TEST_F(LocalCloudStorageAndSms, SmsAcceptsWhatIsSignedCanonicallyAndRefusesTheRest)
{
	httplib::Client Sms = Client("sms");
	// This has to succeed first: it uses up "nonce-1", which the "nonce used again" case below
	// depends on.
	auto Accepted = Sms.Get("/?" + SignedQuery(SmsParams("nonce-1"), "test-secret"));
	ASSERT_TRUE(Accepted);
	EXPECT_EQ(Accepted->status, 200) << Accepted->body;
	EXPECT_EQ(Json::parse(Accepted->body)["Code"], "OK");

	struct FCase
	{
		const char* What;
		std::string Query;
		int Status;
		const char* Code;
	};
	// The timestamp, like the key id of the next map, is changed before signing. The signature
	// therefore fits the request, and the refusal can only come from the changed value.
	std::map<std::string, std::string> Stale = SmsParams("nonce-4");
	Stale["Timestamp"] = "2001-01-01T00:00:00Z";
	std::map<std::string, std::string> Unknown = SmsParams("nonce-5");
	Unknown["AccessKeyId"] = "nobody";
	// "+" left as it is reads as a space, so the signature made over "+" fails.
	std::string RawPlus = SignedQuery(SmsParams("nonce-6"), "test-secret");
	// Searching with the digits finds the phone number and not some other encoded plus; only the
	// three characters "%2B" are replaced.
	RawPlus.replace(RawPlus.find("%2B8613"), 3, "+");
	// The unsigned case cuts the query at "&Signature=", where the equals sign keeps
	// "&SignatureMethod" from matching. It signs twice, but timestamps have a fixed length, so the
	// position holds even if the second changes in between.
	const FCase Cases[] = {
		{"wrong secret", SignedQuery(SmsParams("nonce-2"), "other-secret"), 400, "SignatureDoesNotMatch"},
		{"nonce used again", SignedQuery(SmsParams("nonce-1"), "test-secret"), 400, "SignatureNonceUsed"},
		{"unsigned", SignedQuery(SmsParams("nonce-3"), "test-secret").substr(0, SignedQuery(SmsParams("nonce-3"), "test-secret").find("&Signature=")), 400, "MissingSignature"},
		{"stale timestamp", SignedQuery(Stale, "test-secret"), 400, "InvalidTimeStamp.Expired"},
		{"unknown key", SignedQuery(Unknown, "test-secret"), 404, "InvalidAccessKeyId.NotFound"},
		{"plus sign not encoded", RawPlus, 400, "SignatureDoesNotMatch"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		auto Refused = Sms.Get("/?" + Case.Query);
		ASSERT_TRUE(Refused);
		EXPECT_EQ(Refused->status, Case.Status);
		EXPECT_EQ(Json::parse(Refused->body)["Code"], Case.Code);
	}
}
