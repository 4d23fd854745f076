// The lip-sync client against the local cloud's lip-sync service on loopback:
// guest tokens, uploads byte for byte, completion bookkeeping, refusals and
// the service's failure script; the guest token never reaches a log line.
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskAudioToLipsyncJson.h"
#include "VeskATLTestAudio.h"

#include "HttpManager.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "VeskRawHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace
{
	std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }

	// Googletest builds a new fixture for each test, so each one has its own Cloud and its record
	// counts start from zero. The "fps" of 30 set here is what the frame counts below rest on, and
	// the "echo" service is there for the HTTP object's test.
	class VeskATLClient : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Cloud.Start(R"({"services": {"lipsync": {"fps": 30}, "echo": {}}})")) << Cloud.Error();
			setenv("VESK_ATL_URL", Cloud.Url("lipsync", "/").c_str(), 1);
		}
		// Runs after a failed assertion too, and also clears the address of the raw server that
		// the first test puts in the variable halfway through.
		void TearDown() override { unsetenv("VESK_ATL_URL"); }

		// Uploads only start in RequestATL; their completions are awaited here, so results are
		// checked after this call.
		static void Flush() { FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default); }

		// Looks a header up in a record's list of name and value pairs, matching the case exactly
		// and taking the first hit. The "<absent>" text keeps a missing header apart from one sent
		// empty.
		static std::string Header(const nlohmann::json& Record, const std::string& Name)
		{
			for (const auto& Pair : Record["headers"])
			{
				if (Pair[0].get<std::string>() == Name)
				{
					return Pair[1].get<std::string>();
				}
			}
			return "<absent>";
		}

		LocalCloud::FLocalCloudProcess Cloud;
	};
}

TEST_F(VeskATLClient, TokenThenUploadsWithHeadersBodyAndBookkeeping)
{
	// Capturing starts ahead of the token fetch, so the search for the token at the end covers the
	// lines of that fetch as well.
	FVeskLogCapture Log;
	TSharedPtr<FVeskAudioToLipsyncBlendShape> Client = MakeShared<FVeskAudioToLipsyncBlendShape>();

	FString Token;
	Client->GenerateToken(Token);
	ASSERT_FALSE(Token.IsEmpty());
	// The timeout belongs to the shared HTTP module, not to one request: it is 10 after a token
	// fetch and 30 once an upload has been started.
	EXPECT_EQ(FHttpModule::Get().GetHttpTimeout(), 10.f);

	TArray<FString> Replies;
	TArray<FString> Guids;
	TArray<FString> Indices;
	Client->RequestCompleteDelegate.BindLambda([&](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bOk) {
		// A fatal assertion leaves only this lambda, not the test. Replies then stays short, and
		// the count check after the flush stops the test.
		ASSERT_TRUE(bOk);
		ASSERT_TRUE(Response.IsValid());
		EXPECT_EQ(Response->GetResponseCode(), 200) << TCHAR_TO_UTF8(*Response->GetContentAsString());
		Replies.Add(Response->GetContentAsString());
		Guids.Add(Request->GetHeader(TEXT("ATLGuid")));
		Indices.Add(Request->GetHeader(TEXT("ATLIndex")));
	});
	// The owner sets this length; the client just copies it into the next request's Meta.
	Client->PrevAudioLength = 3;

	// One second of silence, then one second of loud speech-like tone.
	const TArray<uint8> Audio = VeskATLTestAudio::MakeWav({{1.0, 0.0}, {1.0, 0.8}});
	FVeskATLRequest Request;
	FVeskATLRequestParam Param;
	// Small words show the zero padding: 0xA has to arrive as 0000000A. The negative index below
	// shows that the sign travels too.
	Param.ID = FGuid(0xA, 0xB, 0xC, 0xDEADBEEF);
	Param.Index = -7;
	Param.Token = Token;
	ASSERT_TRUE(Client->RequestATL(Request, Param, Audio));
	EXPECT_EQ(FHttpModule::Get().GetHttpTimeout(), 30.f);
	// No upload came before this one, so size and latency are 0. The token reply received earlier
	// does not count as a previous reply.
	EXPECT_EQ(Request.Meta.PrevSize, 0);
	EXPECT_EQ(Request.Meta.Latency, 0.f);
	EXPECT_EQ(Request.Meta.PrevAudioLength, 3);
	Flush();
	ASSERT_EQ(Replies.Num(), 1);
	EXPECT_EQ(Utf8(Guids[0]), "0000000A0000000B0000000CDEADBEEF");
	EXPECT_EQ(Utf8(Indices[0]), "-7");

	// The reply follows the audio: two seconds at 30 fps, the jaw shut in the
	// silence and open in the tone.
	FVeskATLResponse Response;
	JsonToATLResponse(Replies[0], Response);
	EXPECT_EQ(Response.FPS, 30);
	ASSERT_EQ(Response.Frames.Num(), 60);
	const int32 Jaw = Response.BlendShapesNames.IndexOfByKey(FString(TEXT("JawOpen")));
	ASSERT_NE(Jaw, INDEX_NONE);
	// At 30 frames a second, frame 10 lies at about 0.33 s, inside the silence, and frame 50 at
	// about 1.67 s, inside the tone. Both are well away from the change at 1 s, and the weights
	// are in percent.
	EXPECT_LT(Response.Frames[10].Blendshapes[Jaw], 1.0);
	EXPECT_GT(Response.Frames[50].Blendshapes[Jaw], 50.0);
	EXPECT_EQ(Response.Frames[0].Bones.Num(), Response.BonesNames.Num());

	nlohmann::json Records = Cloud.Records("lipsync");
	// One token fetch and one upload, in that order; the indices below depend on it.
	ASSERT_EQ(Records.size(), 2u);
	EXPECT_EQ(Records[0]["path"], "/dh/api/v1/guest-token");
	EXPECT_EQ(Records[0]["query"], "engine=unreal");
	EXPECT_EQ(Records[0]["method"], "POST");
	EXPECT_EQ(Records[0]["body_size"], 0);
	const nlohmann::json& Upload = Records[1];
	EXPECT_EQ(Upload["path"], "/dh/api/v2/atl");
	EXPECT_EQ(Header(Upload, "Authorization"), Utf8(Token));
	EXPECT_EQ(Header(Upload, "Content-Type"), "multipart/form-data; boundary=ATLBoundary");
	EXPECT_EQ(Header(Upload, "Accept-Encoding"), "utf-8");
	EXPECT_EQ(Header(Upload, "ATLGuid"), "0000000A0000000B0000000CDEADBEEF");
	EXPECT_EQ(Header(Upload, "ATLIndex"), "-7");

	// The next upload reports the size of that reply and the time it took;
	// its exact bytes are read on a raw socket (the local cloud's HTTP library
	// splits multipart bodies before anyone sees them).
	VeskTest::FRawHttpServer Capture(VeskTest::FRawHttpServer::JsonAnswer("{\"fps\":30}"), 1);
	// The same client has to pick up the new address, so the base address cannot be kept from the
	// first upload.
	setenv("VESK_ATL_URL", Capture.Url().c_str(), 1);
	FVeskATLRequest Second;
	Param.Index = 2;
	ASSERT_TRUE(Client->RequestATLStream(Second, Param, Audio));
	// The size is counted in UTF-8 bytes, not in characters of the FString.
	EXPECT_EQ(Second.Meta.PrevSize, FTCHARToUTF8(*Replies[0]).Length());
	EXPECT_GT(Second.Meta.Latency, 0.f);
	Flush();
	ASSERT_EQ(Replies.Num(), 2);
	FString ExpectedJson;
	// Second is written out only now because the send filled in its Meta. JSON made before the
	// call would hold the old size and latency, and the byte comparison would fail.
	ATLRequestToJson(Second, ExpectedJson);
	const TArray<uint8> ExpectedBody = FVeskAudioToLipsyncBlendShape::BuildMultipartBody(ExpectedJson, Audio);
	const std::string Head = VeskTest::FRawHttpServer::Head(Capture.FirstRequest());
	const std::string Body = VeskTest::FRawHttpServer::Body(Capture.FirstRequest());
	EXPECT_EQ(Body, std::string(reinterpret_cast<const char*>(ExpectedBody.GetData()), ExpectedBody.Num()));
	EXPECT_EQ(Head.rfind("POST /dh/api/v1/atl_stream HTTP/1.1\r\n", 0), 0u) << Head;
	// One joined text checks the order of the five headers and that no other header stands between
	// them, which separate searches would miss.
	const std::string Headers = "Authorization: " + Utf8(Token) + "\r\nContent-Type: multipart/form-data; boundary=ATLBoundary\r\nAccept-Encoding: utf-8\r\n"
		"ATLGuid: 0000000A0000000B0000000CDEADBEEF\r\nATLIndex: 2\r\n";
	EXPECT_NE(Head.find(Headers), std::string::npos) << Head;
	// The number is expected in quotes, since the envelope carries size and latency as JSON
	// strings.
	EXPECT_NE(Body.find("\"prev_size\":\"" + std::to_string(Second.Meta.PrevSize) + "\""), std::string::npos);
	EXPECT_NE(Body.find("\"latency\":\"" + Utf8(VeskATLText::LatencyText(Second.Meta.Latency)) + "\""), std::string::npos);

	// The guest token is never logged.
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_EQ(Line.Message.Find(Token), INDEX_NONE) << Utf8(Line.Message);
	}
}

TEST_F(VeskATLClient, EmptyTokenIsRefusedWithoutARequest)
{
	FVeskLogCapture Log;
	TSharedPtr<FVeskAudioToLipsyncBlendShape> Client = MakeShared<FVeskAudioToLipsyncBlendShape>();
	bool bCalled = false;
	Client->RequestCompleteDelegate.BindLambda([&](FHttpRequestPtr, FHttpResponsePtr, bool) { bCalled = true; });
	FVeskATLRequest Request;
	// SendATLRequest overwrites PrevSize before sending, so a 99 that survives shows that the
	// refusal comes ahead of it.
	Request.Meta.PrevSize = 99;
	// Only the difference is compared, because earlier tests in the same process may already have
	// raised the count.
	const int32 EnsuresBefore = VeskGetEnsureFailureCount();
	for (int32 Attempt = 0; Attempt < 2; ++Attempt)
	{
		EXPECT_FALSE(Client->RequestATL(Request, FVeskATLRequestParam(), VeskATLTestAudio::MakeWav({{0.1, 0.5}})));
	}
	Flush();
	EXPECT_FALSE(bCalled);
	EXPECT_EQ(Request.Meta.PrevSize, 99); // untouched
	EXPECT_EQ(Log.Count(FName(TEXT("VeskAudioToLipsyncBlendShapeLog")), ELogVerbosity::Error), 2);
	EXPECT_TRUE(Log.Contains(TEXT("Error in obtaining token.")));
	EXPECT_EQ(Cloud.Records("lipsync").size(), 0u);
	// Both refusals count as failed diagnostics; only the first of the run is reported.
	EXPECT_EQ(VeskGetEnsureFailureCount() - EnsuresBefore, 2);
	int32 Reports = 0;
	for (const FVeskLogLine& Line : Log.Lines())
	{
		Reports += Line.Message.Contains(TEXT("Ensure condition failed")) ? 1 : 0;
	}
	// The upper bound also allows 0, for the case that the run's single report was used up before
	// this test.
	EXPECT_LE(Reports, 1);
}

TEST_F(VeskATLClient, TokenReplies)
{
	TSharedPtr<FVeskAudioToLipsyncBlendShape> Client = MakeShared<FVeskAudioToLipsyncBlendShape>();
	const struct
	{
		// Rule is the failure script for the service, and Token is what the caller's variable must
		// hold afterwards, which is "kept" when the reply gave none.
		const char* Rule;
		const char* Token;
	} Cases[] = {
		// An error status whose body still holds a token counts: the status is not judged.
		{R"([{"path": "/dh/api/v1/guest-token", "action": "status", "status": 500, "body": "{\"token\":\"from-error\"}"}])", "from-error"},
		{R"([{"path": "/dh/api/v1/guest-token", "action": "status", "status": 200, "body": "{\"nothing\":1}"}])", "kept"},
		{R"([{"path": "/dh/api/v1/guest-token", "action": "malformed"}])", "kept"},
		{R"([{"path": "/dh/api/v1/guest-token", "action": "refuse"}])", "kept"},
	};
	for (const auto& Case : Cases)
	{
		ASSERT_TRUE(Cloud.SetScript(Case.Rule));
		// A non-empty start value tells a variable left alone from one that was cleared.
		FString Token = TEXT("kept");
		Client->GenerateToken(Token);
		EXPECT_EQ(Utf8(Token), Case.Token) << Case.Rule;
	}
}

TEST_F(VeskATLClient, FailedUploadsReachTheOwner)
{
	TSharedPtr<FVeskAudioToLipsyncBlendShape> Client = MakeShared<FVeskAudioToLipsyncBlendShape>();
	FString Token;
	Client->GenerateToken(Token);
	ASSERT_FALSE(Token.IsEmpty());

	// The start values cannot pass for results: Status is -1 until a completion runs and 0 when
	// one came without a response, so 503 and 401 can only come from a real reply.
	int32 Status = -1;
	bool bConnected = true;
	bool bHadResponse = false;
	Client->RequestCompleteDelegate.BindLambda([&](FHttpRequestPtr, FHttpResponsePtr Response, bool bOk) {
		bConnected = bOk;
		bHadResponse = Response.IsValid();
		Status = Response.IsValid() ? Response->GetResponseCode() : 0;
	});
	FVeskATLRequest Request;
	FVeskATLRequestParam Param;
	Param.Token = Token;

	// An error status is handed on like any reply.
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v2/atl", "action": "status", "status": 503, "body": "busy"}])"));
	// True means only that the upload was started; the error status arrives through the delegate.
	ASSERT_TRUE(Client->RequestATL(Request, Param, VeskATLTestAudio::MakeWav({{0.2, 0.5}})));
	Flush();
	EXPECT_TRUE(bConnected);
	EXPECT_EQ(Status, 503);

	// A dropped connection: no response, success flag false.
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v2/atl", "action": "refuse"}])"));
	ASSERT_TRUE(Client->RequestATL(Request, Param, VeskATLTestAudio::MakeWav({{0.2, 0.5}})));
	Flush();
	// The 503 reply left both flags true, so finding them false proves that a second completion
	// ran.
	EXPECT_FALSE(bConnected);
	EXPECT_FALSE(bHadResponse);

	// A token the service never issued is refused by the service itself.
	ASSERT_TRUE(Cloud.SetScript("[]"));
	Param.Token = TEXT("forged");
	// A non-empty token passes the client's own check, so this call still returns true and the
	// refusal comes back as a reply.
	ASSERT_TRUE(Client->RequestATL(Request, Param, VeskATLTestAudio::MakeWav({{0.2, 0.5}})));
	Flush();
	EXPECT_EQ(Status, 401);
}

TEST_F(VeskATLClient, DestroyedClientDropsItsCompletion)
{
	TSharedPtr<FVeskAudioToLipsyncBlendShape> Client = MakeShared<FVeskAudioToLipsyncBlendShape>();
	FString Token;
	Client->GenerateToken(Token);
	bool bCalled = false;
	Client->RequestCompleteDelegate.BindLambda([&](FHttpRequestPtr, FHttpResponsePtr, bool) { bCalled = true; });
	FVeskATLRequest Request;
	FVeskATLRequestParam Param;
	Param.Token = Token;
	ASSERT_TRUE(Client->RequestATL(Request, Param, VeskATLTestAudio::MakeWav({{0.2, 0.5}})));
	// The client goes while its upload is under way. The flush then finishes the request, but the
	// completion must not reach the lambda bound to the destroyed object.
	Client.Reset();
	Flush();
	EXPECT_FALSE(bCalled);
	// The two records are the token fetch and the upload.
	EXPECT_EQ(Cloud.Records("lipsync").size(), 2u); // the upload still went out
}

TEST_F(VeskATLClient, HttpObjectVerbsAndContent)
{
	TArray<FString> Bodies;
	FVeskATLHttpDelegates Delegates;
	Delegates.OnComplete.BindLambda([&](FHttpRequestPtr, FHttpResponsePtr Response, bool bOk) {
		if (bOk && Response.IsValid())
		{
			Bodies.Add(Response->GetContentAsString());
		}
	});
	// The delegates are moved into the object, so they must be bound before this line. Http has to
	// live until the flush, or the completions would be dropped.
	TSharedPtr<FVeskATLHttp> Http = MakeShared<FVeskATLHttp>(MoveTemp(Delegates));
	const FString Url = UTF8_TO_TCHAR(Cloud.Url("echo", "/x").c_str());
	const TArray<uint8> Bytes = {'b', 'y', 't', 'e', 's'};
	TMap<FString, FString> Headers;
	Headers.Add(TEXT("X-One"), TEXT("1"));
	// The value 7 names no enumerator and is expected to go out as a POST. With both contents
	// given the bytes win, so the echoed body is "bytes" and not "text".
	ASSERT_TRUE(Http->ProcessATLHttpRequest(Url, TEXT("text"), Bytes, Headers, EVeskATLVerbType(7)));
	// An empty byte array makes the text the body; the DELETE below has neither and sends an empty
	// one.
	ASSERT_TRUE(Http->ProcessATLHttpRequest(Url, TEXT("text"), TArray<uint8>(), TMap<FString, FString>(), EVeskATLVerbType::ATL_PUT));
	ASSERT_TRUE(Http->ProcessATLHttpRequest(Url, FString(), TArray<uint8>(), TMap<FString, FString>(), EVeskATLVerbType::ATL_DELETE));
	Flush();
	ASSERT_EQ(Bodies.Num(), 3);
	TArray<std::string> Methods;
	// Replies are told apart by the echoed method instead of their position, so the three requests
	// may complete in any order.
	for (const FString& Body : Bodies)
	{
		const nlohmann::json Echo = nlohmann::json::parse(Utf8(Body));
		if (Echo["method"] == "POST")
		{
			EXPECT_EQ(Echo["body"], "bytes");
			EXPECT_EQ(Echo["headers"]["X-One"], "1");
		}
		else if (Echo["method"] == "PUT")
		{
			EXPECT_EQ(Echo["body"], "text");
		}
		else
		{
			EXPECT_EQ(Echo["method"], "DELETE");
			EXPECT_EQ(Echo["body"], "");
		}
		Methods.Add(Echo["method"].get<std::string>());
	}
	EXPECT_EQ(Methods.Num(), 3);
}
