// The SMS sender: its encoding, string to sign and signature against values
// computed apart from this code, and its request as the local cloud's SMS
// service, which checks the signature by its own code, accepts it.
#include "Containers/StringConv.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/DateTime.h"
#include "Misc/Guid.h"
#include "VeskAlibabaSmsUtils.h"
#include "VeskSmsSigning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
	std::string Utf8(const FString& Text)
	{
		return VeskStringToUtf8(Text);
	}

	FString Wide(const std::string& Text)
	{
		return VeskUtf8ToString(Text);
	}

	// One set of inputs shared by the golden values and the cloud tests. It mixes plus signs, a
	// comma, non-ASCII text and JSON punctuation, so each kind of escaping is exercised. The id
	// and secret must match the pair the fixture gives the cloud, and changing any value here
	// invalidates the expected query and signature below.
	FVeskSmsParams GoldenParams()
	{
		FVeskSmsParams Params;
		Params.AccessKeyId = TEXT("testid");
		Params.AccessKeySecret = TEXT("testsecret");
		Params.PhoneNumbers = TEXT("+8613800000000,13900000000");
		Params.RegionId = TEXT("cn-hangzhou");
		Params.SignName = TEXT("\u6d4b\u8bd5");
		Params.TemplateCode = TEXT("SMS_0001");
		Params.TemplateParam = TEXT("{\"code\":\"1234\"}");
		return Params;
	}

	TEST(VeskSmsSigning, EncodeTable)
	{
		// Inputs are u16string, not pointers, so the case with an embedded zero keeps all three
		// units. The "%20" case shows that a percent sign is itself escaped, which the second
		// encoding in StringToSign relies on.
		const std::pair<std::u16string, const char*> Cases[] = {
			{u"AZaz09-_.~", "AZaz09-_.~"},
			{u"a b", "a%20b"},
			{u":/", "%3A%2F"},
			{u"+,*=&", "%2B%2C%2A%3D%26"},
			{u"\u6d4b", "%E6%B5%8B"},
			{std::u16string(u"a\0b", 3), "ab"},
			{u"%20", "%2520"},
			{u"", ""},
		};
		for (const auto& [Input, Expected] : Cases)
		{
			// The view carries the length along, so the text is not cut at the embedded zero.
			EXPECT_EQ(Utf8(VeskSms::Encode(FString(std::u16string_view(Input)))), Expected) << Expected;
		}
	}

	// Values computed by a separate script from the signing rules.
	TEST(VeskSmsSigning, QueryStringToSignAndSignatureForAFixedClockAndNonce)
	{
		// Single-digit month, hour and so on show that Timestamp pads with zeros: 7 becomes "07"
		// and 2 becomes "02".
		const FDateTime Fixed(2017, 7, 12, 2, 42, 19);
		const FString Stamp = VeskSms::Timestamp(Fixed);
		EXPECT_EQ(Utf8(Stamp), "2017-07-12T02:42:19Z");
		const FString Query = VeskSms::Query(GoldenParams(), Stamp, TEXT("45E25E9B0B3A4C2B8A0F6E5D4C3B2A10"));
		EXPECT_EQ(Utf8(Query),
			"AccessKeyId=testid&Action=SendSms&Format=JSON&PhoneNumbers=%2B8613800000000%2C13900000000&RegionId=cn-hangzhou"
			"&SignName=%E6%B5%8B%E8%AF%95&SignatureMethod=HMAC-SHA1&SignatureNonce=45E25E9B0B3A4C2B8A0F6E5D4C3B2A10&SignatureVersion=1.0"
			"&TemplateCode=SMS_0001&TemplateParam=%7B%22code%22%3A%221234%22%7D&Timestamp=2017-07-12T02%3A42%3A19Z&Version=2017-05-25");
		const FString ToSign = VeskSms::StringToSign(Query);
		EXPECT_EQ(Utf8(ToSign),
			"GET&%2F&AccessKeyId%3Dtestid%26Action%3DSendSms%26Format%3DJSON%26PhoneNumbers%3D%252B8613800000000%252C13900000000"
			"%26RegionId%3Dcn-hangzhou%26SignName%3D%25E6%25B5%258B%25E8%25AF%2595%26SignatureMethod%3DHMAC-SHA1"
			"%26SignatureNonce%3D45E25E9B0B3A4C2B8A0F6E5D4C3B2A10%26SignatureVersion%3D1.0%26TemplateCode%3DSMS_0001"
			"%26TemplateParam%3D%257B%2522code%2522%253A%25221234%2522%257D%26Timestamp%3D2017-07-12T02%253A42%253A19Z%26Version%3D2017-05-25");
		EXPECT_EQ(Utf8(VeskSms::Signature(TEXT("testsecret"), ToSign)), "FkaYU3jWUkJeMDxsIAQ6qAtTadL=");
		const FString Url = VeskSms::SignedUrl(TEXT("http://127.0.0.1:1/"), GoldenParams(), Stamp, TEXT("45E25E9B0B3A4C2B8A0F6E5D4C3B2A10"));
		// The closing "=" that Signature returned raw appears as "%3D" in the URL. The rest is the
		// checked query, unchanged.
		EXPECT_EQ(Utf8(Url), "http://127.0.0.1:1/?" + Utf8(Query) + "&Signature=FklZC4dECkWmSTadCTS2uBdJqiM%3D");
		EXPECT_EQ(Utf8(Url).find("testsecret"), std::string::npos);
	}

	TEST(VeskSmsSigning, EndpointRootFromTheSetting)
	{
		// In turn: an empty setting falls back to the default, a bare host gains its slash, and a
		// path with a query is cut off.
		const std::pair<const char*, const char*> Cases[] = {
			{"", "http://127.0.0.1:18280/"},
			{"https://sms.example.invalid", "https://sms.example.invalid/"},
			{"http://127.0.0.1:9/some/path?x=1", "http://127.0.0.1:9/"},
		};
		for (const auto& [Setting, Root] : Cases)
		{
			setenv("VESK_SMS_URL", Setting, 1);
			EXPECT_EQ(Utf8(VeskSms::EndpointRoot()), Root) << Setting;
		}
		// Removed so that later tests in this process do not inherit the last case's address.
		unsetenv("VESK_SMS_URL");
	}

	TEST(VeskAlibabaSms, IsSendSmsOKTable)
	{
		// The refusals cover "OK" in the wrong place: under another key, in an array, or as a bare
		// string. The last body lacks its closing brace and is refused as a whole, although its
		// Code reads "OK".
		const std::pair<const char*, bool> Cases[] = {
			{R"({"Code":"OK","Message":"OK"})", true},
			{R"({"Code":"ok"})", true},
			{R"({"Message":"OK","Code":"Ok","BizId":"1^0"})", true},
			{R"({"Code":"isv.BUSINESS_LIMIT_CONTROL"})", false},
			{R"({"Message":"OK"})", false},
			{R"(["Code","OK"])", false},
			{R"("OK")", false},
			{"", false},
			{"not json", false},
			{R"({"Code":"OK")", false},
		};
		for (const auto& [Body, bOK] : Cases)
		{
			EXPECT_EQ(UVeskAlibabaSmsUtils::IsSendSmsOK(Wide(Body)), bOK) << Body;
		}
	}

	// Starts a separate local cloud for each test with one SMS service that knows a single key
	// pair, and points the sender at it through the environment.
	class VeskAlibabaSmsCloud : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A fatal failure here skips the test body, so no test sends to a cloud that did not
			// start.
			ASSERT_TRUE(Cloud.Start(R"({"services": {"sms": {"kind": "sms", "access_keys": {"testid": "testsecret"}, "max_clock_skew_seconds": 0}}})")) << Cloud.Error();
			// The endpoint is read on each send, so setting the variable is enough to redirect
			// SendSms.
			setenv("VESK_SMS_URL", Cloud.Url("sms", "/").c_str(), 1);
		}
		void TearDown() override { unsetenv("VESK_SMS_URL"); }

		// Sends and ticks until the answer came: the status and the body.
		std::pair<int32, FString> Send(const FVeskSmsParams& Params, FHttpRequestPtr* OutRequest = nullptr)
		{
			bool bDone = false;
			// Stays at status 0 with an empty body when no response arrives, so the callers'
			// status checks fail with a clear value.
			std::pair<int32, FString> Result{0, FString()};
			UVeskAlibabaSmsUtils::SendSms(Params, FHttpRequestCompleteDelegate::CreateLambda([&](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnected) {
				// Set whether or not there is a response, so a failed connection ends the wait at
				// once and does not use up the 30 seconds.
				bDone = true;
				if (OutRequest)
				{
					*OutRequest = Request;
				}
				if (Response)
				{
					Result = {Response->GetResponseCode(), Response->GetContentAsString()};
				}
			}));
			// Bounds the wait, so a lost answer fails the test and does not hang the run.
			const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (!bDone && std::chrono::steady_clock::now() < Limit)
			{
				FHttpModule::Get().GetHttpManager().Tick(0.0f);
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			return Result;
		}

		// A member of the fixture, which gtest builds anew for each test, so one test's records do
		// not show up in another's.
		LocalCloud::FLocalCloudProcess Cloud;
	};

	TEST_F(VeskAlibabaSmsCloud, TheServiceAcceptsTheSignedRequestWithPlusSignsAndCommas)
	{
		// Created before the first send, so that lines logged while signing and sending are among
		// those checked below.
		FVeskLogCapture Log;
		const FDateTime Fixed(2026, 1, 2, 3, 4, 5);
		// A fixed clock and a seeded GUID source make the sent URL predictable. Both are reset
		// right after the send, so the later sends use the real ones.
		FDateTime::SetUtcNowForTesting(&Fixed);
		FDeterministicGuidSource Guids(7);
		FGuid::SetRandomSourceForTesting(&Guids);
		FHttpRequestPtr Sent;
		const auto [Status, Body] = Send(GoldenParams(), &Sent);
		FGuid::SetRandomSourceForTesting(nullptr);
		FDateTime::SetUtcNowForTesting(nullptr);

		EXPECT_EQ(Status, 200) << Utf8(Body);
		EXPECT_TRUE(UVeskAlibabaSmsUtils::IsSendSmsOK(Body)) << Utf8(Body);
		// A fatal check, because Sent is dereferenced below.
		ASSERT_TRUE(Sent.IsValid());
		// A second source with the same seed repeats the first GUID, which recovers the nonce the
		// request used. This holds only while the nonce is the first GUID drawn during a send.
		FDeterministicGuidSource Same(7);
		FGuid::SetRandomSourceForTesting(&Same);
		const FString Nonce = VeskSms::NewNonce();
		FGuid::SetRandomSourceForTesting(nullptr);
		// Comparing the whole URL covers endpoint, key order, escaping, time, nonce and signature
		// at once.
		EXPECT_EQ(Utf8(Sent->GetURL()), Utf8(VeskSms::SignedUrl(Wide(Cloud.Url("sms", "/")), GoldenParams(), TEXT("2026-01-02T03:04:05Z"), Nonce)));
		EXPECT_EQ(Utf8(Sent->GetVerb()), "GET");

		// Read before the loop below sends three more messages; afterwards the count would no
		// longer be one.
		const nlohmann::json Records = Cloud.Records("sms");
		ASSERT_EQ(Records.size(), 1u);
		EXPECT_EQ(Records[0]["path"], "/");
		EXPECT_EQ(Records[0]["body_size"], 0);
		// The signature is part of the URL, so a line that logged the full URL would fail the
		// second check.
		for (const FVeskLogLine& Line : Log.Lines())
		{
			EXPECT_EQ(Utf8(Line.Message).find("testsecret"), std::string::npos);
			EXPECT_EQ(Utf8(Line.Message).find("Signature="), std::string::npos);
		}
		EXPECT_EQ(Utf8(Sent->GetURL()).find("testsecret"), std::string::npos);

		// Every kind of number list, on the real clock.
		for (const TCHAR* Numbers : {TEXT("13800000000"), TEXT("+8613800000000"), TEXT("13800000000,13900000000,+14155550100")})
		{
			FVeskSmsParams Params = GoldenParams();
			Params.PhoneNumbers = Numbers;
			// The space, "&", colon, quotes and "+" would split or alter the query if they went
			// out unescaped.
			Params.SignName = TEXT("Vesk & Co: \"test\" + more");
			const auto [Code, Answer] = Send(Params);
			EXPECT_EQ(Code, 200) << Utf8(Numbers) << " " << Utf8(Answer);
			EXPECT_TRUE(UVeskAlibabaSmsUtils::IsSendSmsOK(Answer));
		}
	}

	TEST_F(VeskAlibabaSmsCloud, AWrongSecretIsRefusedAndReadAsNotOK)
	{
		FVeskSmsParams Params = GoldenParams();
		// The key id remains the known one, so the signature is the only thing wrong with the
		// request.
		Params.AccessKeySecret = TEXT("not-the-secret");
		const auto [Status, Body] = Send(Params);
		EXPECT_EQ(Status, 400);
		EXPECT_NE(Utf8(Body).find("SignatureDoesNotMatch"), std::string::npos);
		// The verdict comes from the body alone; IsSendSmsOK never sees the HTTP status.
		EXPECT_FALSE(UVeskAlibabaSmsUtils::IsSendSmsOK(Body));
	}
}
