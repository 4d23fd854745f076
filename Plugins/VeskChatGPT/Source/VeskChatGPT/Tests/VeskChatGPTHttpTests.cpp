// FVeskChatGPTHttp against the local cloud's chat service and a raw loopback
// listener (for the exact bytes on the wire).
#include "ChatTestSupport.h"
#include "HAL/PlatformTime.h"
#include "HTTP/VeskChatGPTHttp.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "VeskChatGPTJson.h"
#include "VeskChatGPTStream.h"

#include <gtest/gtest.h>


using namespace VeskChatTest;

namespace
{
	// Clients use this key unless a test passes another one. Tests that start an FChatCloud mostly
	// give it the same key; KeyIsNeverLogged makes the two differ on purpose.
	constexpr const char* Key = "sk-test-0123456789";

	// Holds the request and response by shared pointer, so a test can still read them after the
	// client has dropped the request from its own map.
	struct FCompletion
	{
		FHttpRequestPtr Request;
		FHttpResponsePtr Response;
		bool bConnected = false;
	};

	// A client whose owner callbacks keep what they get; its key must never
	// show in a log line written while it lives.
	struct FClientProbe
	{
		// Declared before Client and therefore destroyed after it, so the capture covers the
		// client's whole life.
		FVeskLogCapture Capture;
		TArray<FCompletion> Completions;
		int32 ProgressEvents = 0;
		TArray<FString> HeaderNames;
		// Optional hook that a test sets after construction. It runs inside the progress callback,
		// once the event has been counted.
		TFunction<void(FHttpRequestPtr, int32, int32)> OnProgress;
		TSharedPtr<FVeskChatGPTHttp> Client;

		// The callbacks capture this, so a probe must stay at the same address while its client
		// lives. They are bound before the client is created, because the client is built from the
		// bundle.
		explicit FClientProbe(const char* InKey = Key)
		{
			FVeskChatGPTHttpDelegates Bundle;
			Bundle.OnComplete.BindLambda([this](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnected) {
				Completions.Add(FCompletion{Request, Response, bConnected});
			});
			Bundle.OnProgress.BindLambda([this](FHttpRequestPtr Request, int32 Sent, int32 Received) {
				++ProgressEvents;
				if (OnProgress)
				{
					OnProgress(Request, Sent, Received);
				}
			});
			Bundle.OnHeaderReceived.BindLambda([this](FHttpRequestPtr, const FString& Name, const FString&) { HeaderNames.Add(Name); });
			Client = FVeskChatGPTHttp::CreateHttpObject(Bundle);
			Client->OpenAIKey = VeskUtf8ToString(InKey);
		}

		// Runs at the end of each test that owns a probe, so the key check needs no code in the
		// tests themselves. A client without a key has nothing to look for.
		~FClientProbe()
		{
			if (!Client->OpenAIKey.IsEmpty())
			{
				for (const FVeskLogLine& Line : Capture.Lines())
				{
					EXPECT_FALSE(Line.Message.Contains(Client->OpenAIKey, ESearchCase::CaseSensitive)) << Utf8(Line.Message);
				}
			}
		}

		// Count is the total since the probe was made, not the number of new completions, so a
		// test's second request waits for 2.
		bool WaitFor(int32 Count) { return TickUntil([&] { return Completions.Num() >= Count; }); }
	};

	// Installs a clock that moves only when the test says so.
	struct FScopedFakeClock
	{
		FVeskFakeClock Clock;
		FScopedFakeClock() { FPlatformTime::SetClock(&Clock); }
		// The clock is taken out before the member it points to is destroyed. Tests declare this
		// object before their probe, so the client is gone by the time real time returns.
		~FScopedFakeClock() { FPlatformTime::SetClock(nullptr); }
	};

	// An ID in this form has 32 digits with no dashes, braces or lower-case letters.
	bool IsUpperHex32(const std::string& Text)
	{
		return Text.size() == 32 && Text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
	}

	// The mode is left at its default, which the next test shows going to /v1/completions. Tests
	// that need another endpoint set the mode themselves.
	FChatGPTCompletionParam Completion(const TCHAR* Prompt, bool bStream = false)
	{
		FChatGPTCompletionParam Param;
		Param.Prompt = Prompt;
		Param.bStream = bStream;
		return Param;
	}

	TEST(VeskChatGPTHttp, HeadersInTheirOrderAndTheBodyAsBuilt)
	{
		// The base address has a path of its own, "/svc/", which must stay in front of the
		// endpoint: the request line below asks for /svc/v1/completions.
		FRawHttpServer Server(R"({"choices":[{"text":"ok"}]})");
		::setenv("VESKCHATGPT_BASE_URL", Server.Url("/svc/").c_str(), 1);
		FClientProbe Probe;
		TMap<FString, FString> Custom;
		Custom.Add(TEXT("chatter_id"), TEXT("7"));
		// An entry without a name and one without a value must both be left out. Only "chatter_id"
		// and "Command" appear in the headers expected below.
		Custom.Add(TEXT(""), TEXT("no name"));
		Custom.Add(TEXT("Empty"), TEXT(""));
		Custom.Add(TEXT("Command"), TEXT("/Chat:"));
		const FGuid ID = Probe.Client->RequestByParam(Completion(TEXT("Hello")), Custom);
		ASSERT_TRUE(ID.IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		::unsetenv("VESKCHATGPT_BASE_URL");

		ASSERT_EQ(Server.Requests().size(), 1u);
		const std::string Wire = Server.Requests()[0];
		EXPECT_EQ(Wire.substr(0, Wire.find("\r\n")), "POST /svc/v1/completions HTTP/1.1");
		std::vector<std::string> Ours;
		for (const std::string& Line : FRawHttpServer::HeaderLines(Wire))
		{
			const std::string Name = Line.substr(0, Line.find(':'));
			// These three headers are not among those the plugin sets itself, so they are left out
			// before the order is compared.
			if (Name != "Host" && Name != "Accept" && Name != "Content-Length")
			{
				Ours.push_back(Line);
			}
		}
		// The order is part of the check: the client's own four headers come first, then the
		// custom ones in the order they were added.
		EXPECT_EQ(Ours, (std::vector<std::string>{"Content-Type: application/json", std::string("Authorization: Bearer ") + Key, "Access-Protocol: GPT_CHAT",
							"RequestID: " + Utf8(ID.ToString()), "chatter_id: 7", "Command: /Chat:"}));
		EXPECT_TRUE(IsUpperHex32(Utf8(ID.ToString())));
		FString Expected;
		CompletionParamToJson(Completion(TEXT("Hello")), Expected);
		EXPECT_EQ(FRawHttpServer::Body(Wire), Utf8(Expected));
		EXPECT_TRUE(Probe.Completions[0].bConnected);
		// By the time the completion has been delivered, the request is out of the map and the
		// client is free for the next one.
		EXPECT_EQ(Probe.Client->Requests.Num(), 0);
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
	}

	// Each command's request line, headers (ours, in order) and body, as the wire carries them.
	TEST(VeskChatGPTHttp, EveryCommandOnTheWire)
	{
		FRawHttpServer Server(R"({})");
		::setenv("VESKCHATGPT_BASE_URL", Server.Url("/").c_str(), 1);
		TMap<FString, FString> Custom;
		Custom.Add(TEXT("chatter_id"), TEXT("42"));
		// Send and Body are functions so that both run inside the loop, against that round's
		// client. Several of them refer to the parameters declared below, which must therefore
		// outlive the loop.
		struct FCase
		{
			const char* Name;
			TFunction<FGuid(FVeskChatGPTHttp&)> Send;
			std::string RequestLine;
			std::vector<std::string> Headers; // names; "*" stands for RequestID
			TFunction<std::string()> Body;
		};
		FChatGPTCompletionContextParam Chat;
		Chat.bStream = true;
		Chat.Messages.AddDefaulted();
		Chat.Messages[0].Role = EChatGPTRole::SYSTEM;
		Chat.Messages[0].Conent = TEXT("Be brief.");
		FChatGPTImageGenerationParam Image;
		Image.Prompt = TEXT("a red apple");
		Image.ImageNumber = 2;
		Image.ImageEncoding = EVeskChatGPTImageEncoding::IMG_BASE64;
		FChatGPTCompletionParam Four = Completion(TEXT("x"), true);
		// With a GPT-4 mode the plain completion call goes to the chat endpoint instead of
		// /v1/completions, while its protocol header still says GPT_CHAT.
		Four.Mode = EVeskGPTMode::GPT_4_32K;
		FChatGPTCompletionParam Invalid = Completion(TEXT("y"));
		// An invalid mode has no endpoint path, so the request goes to the bare base address. This
		// case also shows that the verb passed in is used, here PUT.
		Invalid.Mode = EVeskGPTMode::GPT_INVALID;
		// The download case differs from the rest: it goes to the given URL, has no body, and
		// carries neither a content type nor the authorization header.
		const FCase Cases[] = {
			{"chat", [&](FVeskChatGPTHttp& C) { return C.RequestContext(TEXT("How are you?"), Chat, Custom); }, "POST /v1/chat/completions HTTP/1.1",
				{"Content-Type", "Authorization", "Access-Protocol", "*", "chatter_id"},
				[&] {
					FString B;
					ContextParamToJson(TEXT("How are you?"), Chat, B);
					return Utf8(B);
				}},
			{"image", [&](FVeskChatGPTHttp& C) { return C.RequestImage(Image, Custom); }, "POST /v1/images/generations HTTP/1.1",
				{"Content-Type", "Authorization", "Access-Protocol", "*", "chatter_id"},
				[] { return std::string(R"({"prompt":"a red apple","num_images":2,"size":"256x256","response_format":"b64_json"})"); }},
			{"gpt-4-32k completion", [&](FVeskChatGPTHttp& C) { return C.RequestByParam(Four, {}); }, "POST /v1/chat/completions HTTP/1.1",
				{"Content-Type", "Authorization", "Access-Protocol", "*"},
				[&] {
					FString B;
					CompletionParamToJson(Four, B);
					return Utf8(B);
				}},
			{"invalid mode", [&](FVeskChatGPTHttp& C) { return C.RequestByParam(Invalid, {}, EVeskChatGPTVerbType::CHATGPT_PUT); }, "PUT / HTTP/1.1",
				{"Content-Type", "Authorization", "Access-Protocol", "*"},
				[&] {
					FString B;
					CompletionParamToJson(Invalid, B);
					return Utf8(B);
				}},
			{"download", [&](FVeskChatGPTHttp& C) { return C.RequestDownloadIamge(VeskUtf8ToString(Server.Url("/img/a.png").c_str()), Custom, EVeskChatGPTProtocol::CHATGPT_CUSTOM_0); },
				"GET /img/a.png HTTP/1.1", {"Access-Protocol", "*", "chatter_id"}, [] { return std::string(); }},
		};
		// Runs parallel to Cases by index, so a case added or moved there needs the same change
		// here.
		const char* Kinds[] = {"GPT_CONTEXT_CHAT", "GPT_GENERATE_IMAGES", "GPT_CHAT", "GPT_CHAT", "GPT_CUSTOM_0"};
		size_t Index = 0;
		for (const FCase& Case : Cases)
		{
			// A new probe for each case lets the wait count from zero, while the server keeps
			// collecting requests across all cases, which is why Index selects the right one.
			FClientProbe Probe;
			const FGuid ID = Case.Send(*Probe.Client);
			ASSERT_TRUE(ID.IsValid()) << Case.Name;
			ASSERT_TRUE(Probe.WaitFor(1)) << Case.Name;
			ASSERT_EQ(Server.Requests().size(), Index + 1) << Case.Name;
			const std::string Wire = Server.Requests()[Index];
			EXPECT_EQ(Wire.substr(0, Wire.find("\r\n")), Case.RequestLine) << Case.Name;
			std::vector<std::string> Names;
			for (const std::string& Line : FRawHttpServer::HeaderLines(Wire))
			{
				const std::string Name = Line.substr(0, Line.find(':'));
				if (Name != "Host" && Name != "Accept" && Name != "Content-Length")
				{
					// The ID changes from run to run, so its place in the order is checked with
					// "*" and its value separately against the returned ID.
					Names.push_back(Name == "RequestID" ? "*" : Name);
				}
			}
			EXPECT_EQ(Names, Case.Headers) << Case.Name;
			EXPECT_EQ(FRawHttpServer::Header(Wire, "Access-Protocol"), Kinds[Index]) << Case.Name;
			EXPECT_EQ(FRawHttpServer::Header(Wire, "RequestID"), Utf8(ID.ToString())) << Case.Name;
			EXPECT_EQ(FRawHttpServer::Body(Wire), Case.Body()) << Case.Name;
			++Index;
		}
		::unsetenv("VESKCHATGPT_BASE_URL");
	}

	TEST(VeskChatGPTHttp, OneRequestAtATime)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FClientProbe Probe;
		const FGuid First = Probe.Client->RequestByParam(Completion(TEXT("one")), {});
		ASSERT_TRUE(First.IsValid());
		// False means busy. The flag drops as soon as the request is accepted, before any tick,
		// and that is what refuses the calls that follow.
		EXPECT_FALSE(Probe.Client->bLeaveUnused);
		EXPECT_EQ(Probe.Client->Requests.Num(), 1);
		// Every kind is refused while one is in flight.
		EXPECT_FALSE(Probe.Client->RequestByParam(Completion(TEXT("two")), {}).IsValid());
		EXPECT_FALSE(Probe.Client->RequestContext(TEXT("two"), FChatGPTCompletionContextParam(), {}).IsValid());
		EXPECT_FALSE(Probe.Client->RequestImage(FChatGPTImageGenerationParam(), {}).IsValid());
		// The address belongs to the running service, so the refusal can only come from the
		// request in flight and not from a bad URL.
		EXPECT_FALSE(Probe.Client->RequestDownloadIamge(VeskUtf8ToString(Cloud.Cloud.Url("chat", "/images/x.png").c_str()), EVeskChatGPTProtocol::CHATGPT_CUSTOM_0).IsValid());
		EXPECT_FALSE(Probe.Client->RequestTranscriptions({1, 2, 3}).IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
		EXPECT_EQ(Probe.Completions[0].Response->GetResponseCode(), 200);

		FChatGPTCompletionContextParam Chat;
		Chat.Messages.AddDefaulted();
		Chat.Messages[0].Conent = TEXT("Hi");
		// The same client takes a new request, of another kind, once the first has completed.
		const FGuid Second = Probe.Client->RequestContext(TEXT("How are you?"), Chat, {});
		ASSERT_TRUE(Second.IsValid());
		EXPECT_NE(First, Second);
		ASSERT_TRUE(Probe.WaitFor(2));
		FChatGPTCompletionResponses Answer;
		ParseCompletionResponses(Probe.Completions[1].Response->GetContentAsString(), Answer);
		ASSERT_EQ(Answer.Choices.Num(), 1);
		EXPECT_EQ(Answer.Choices[0].Message.Role, EChatGPTRole::ASSISTANT);
		// rfind with position 0 looks only at the start of the text, so a result of 0 means that
		// the answer begins with this sentence.
		EXPECT_EQ(Utf8(Answer.Choices[0].Message.Conent).rfind("Hello! You asked: How are you?", 0), 0u);
		EXPECT_EQ(Answer.Mode, EVeskGPTMode::GPT_3_5_TURBO);

		const nlohmann::json Records = Cloud.Cloud.Records("chat");
		// Two records for seven calls: the five refused ones did not reach the service.
		ASSERT_EQ(Records.size(), 2u);
		EXPECT_EQ(Records[1]["path"], "/v1/chat/completions");
	}

	TEST(VeskChatGPTHttp, EmptyKeyRefusesJsonButNotTranscription)
	{
		FRawHttpServer Server(R"({"text":"heard"})");
		::setenv("VESKCHATGPT_BASE_URL", Server.Url("/").c_str(), 1);
		FClientProbe Probe("");
		EXPECT_FALSE(Probe.Client->Request(VeskUtf8ToString(Server.Url().c_str()), TEXT("{}"), {}, EVeskChatGPTProtocol::CHATGPT_CHAT).IsValid());
		EXPECT_FALSE(Probe.Client->RequestByParam(Completion(TEXT("x")), {}).IsValid());
		EXPECT_FALSE(Probe.Client->RequestImage(FChatGPTImageGenerationParam(), {}).IsValid());
		// A refused call must not leave the client marked as busy, or it would accept nothing
		// afterwards.
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
		// Transcription has refusals of its own, for empty audio and for a file that cannot be
		// read. Neither may mark the client as busy.
		EXPECT_FALSE(Probe.Client->RequestTranscriptions({}).IsValid());
		EXPECT_FALSE(Probe.Client->RequestTranscriptionsFormFile(TEXT("/nonexistent/audio.wav")).IsValid());
		EXPECT_TRUE(Probe.Client->bLeaveUnused);

		// With audio present the empty key is no obstacle: the request goes out, and its
		// authorization header holds the word Bearer without a key.
		const FGuid ID = Probe.Client->RequestTranscriptions({'R', 'I', 'F', 0});
		ASSERT_TRUE(ID.IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		::unsetenv("VESKCHATGPT_BASE_URL");
		// One request on the wire shows that the refusals above sent nothing.
		ASSERT_EQ(Server.Requests().size(), 1u);
		const std::string Wire = Server.Requests()[0];
		EXPECT_EQ(Wire.substr(0, Wire.find("\r\n")), "POST /v1/audio/transcriptions HTTP/1.1");
		EXPECT_EQ(FRawHttpServer::Header(Wire, "Authorization").rfind("Bearer", 0), 0u);
		EXPECT_EQ(Wire.find("Bearer sk"), std::string::npos);
	}

	// The nine parts of the form, in order, around four audio bytes.
	TEST(VeskChatGPTHttp, TranscriptionFormIsByteExact)
	{
		FRawHttpServer Server(R"({"text":"heard"})");
		::setenv("VESKCHATGPT_BASE_URL", Server.Url("/").c_str(), 1);
		FClientProbe Probe;
		// The bytes include a zero, which would end a C string, and a CR, which could be mistaken
		// for part of a line end. All four must arrive unchanged.
		const FGuid ID = Probe.Client->RequestTranscriptions({0x00, 0x01, 0xFF, 0x0D});
		ASSERT_TRUE(ID.IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		::unsetenv("VESKCHATGPT_BASE_URL");
		const std::string Wire = Server.Requests().at(0);
		std::vector<std::string> Ours;
		for (const std::string& Line : FRawHttpServer::HeaderLines(Wire))
		{
			const std::string Name = Line.substr(0, Line.find(':'));
			if (Name != "Host" && Name != "Accept" && Name != "Content-Length")
			{
				Ours.push_back(Name);
			}
		}
		// The order differs from that of the JSON requests: the authorization comes first and the
		// content type third.
		EXPECT_EQ(Ours, (std::vector<std::string>{"Authorization", "Access-Protocol", "Content-Type", "RequestID"}));
		EXPECT_EQ(FRawHttpServer::Header(Wire, "Access-Protocol"), "GPT_WHISPER_1");
		const std::string ContentType = FRawHttpServer::Header(Wire, "Content-Type");
		const std::string Prefix = "multipart/form-data; boundary=";
		ASSERT_EQ(ContentType.rfind(Prefix + "--VOSKELD_", 0), 0u) << ContentType;
		const std::string Boundary = ContentType.substr(Prefix.size());
		// "--VOSKELD_" is 10 characters long, so the rest is the ID that makes the boundary
		// unique. It is separate from the request's own ID, as the check below confirms.
		const std::string BoundaryGuid = Boundary.substr(10);
		EXPECT_TRUE(IsUpperHex32(BoundaryGuid)) << Boundary;
		EXPECT_NE(BoundaryGuid, Utf8(ID.ToString()));
		// Each delimiter line is "--" followed by the boundary, which itself begins with "--",
		// hence the four dashes checked at the end. The audio is built with an explicit length
		// because its first byte is zero.
		const std::string Expected = "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n--" + Boundary +
			"\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n" + std::string("\x00\x01\xFF\x0D", 4) +
			"\r\n\r\n--" + Boundary + "--\r\n";
		EXPECT_EQ(FRawHttpServer::Body(Wire), Expected);
		EXPECT_EQ(Expected.substr(0, 4), "----");
	}

	TEST(VeskChatGPTHttp, TranscriptionAgainstTheChatService)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FClientProbe Probe;
		const FString Path = FPaths::Combine(VeskUtf8ToString(Cloud.Cloud.Folder().c_str()), TEXT("voice.wav"));
		TArray<uint8> Audio;
		Audio.Append({'R', 'I', 'F', 'F', 1, 2, 3});
		ASSERT_EQ(Audio.Num(), 7);
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Audio, *Path));
		TArray<uint8> Back;
		// Reading the file back first shows that all seven bytes are on disk, so a wrong count in
		// the answer must come from the form.
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Back, *Path));
		ASSERT_EQ(Back.Num(), 7);
		// The file on disk is voice.wav, but the answer below names audio.wav: the form carries a
		// fixed file name, not the one from the path.
		ASSERT_TRUE(Probe.Client->RequestTranscriptionsFormFile(Path).IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		FString Text;
		ParseTranscriptionResponse(Probe.Completions[0].Response->GetContentAsString(), Text);
		// The form puts two CR LF after the audio, so a form reader sees one of them as part of the file.
		EXPECT_EQ(Utf8(Text), "Heard 9 bytes of audio.wav with whisper-1.");
	}

	TEST(VeskChatGPTHttp, ImagesGeneratedThenDownloadedTogether)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FClientProbe Probe;
		FChatGPTImageGenerationParam Image;
		Image.Prompt = TEXT("a red apple");
		Image.ImageNumber = 3;
		ASSERT_TRUE(Probe.Client->RequestImage(Image, {}).IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		TArray<FString> URLs;
		FString Kind;
		ParseImageGenerationResponse(Probe.Completions[0].Response->GetContentAsString(), URLs, Kind);
		ASSERT_EQ(URLs.Num(), 3);
		EXPECT_EQ(Utf8(Kind), "url");

		TMap<FString, FString> Custom;
		Custom.Add(TEXT("X-Slot"), TEXT("2"));
		// The batch call is exempt from the rule of one request at a time. All three downloads are
		// in flight together, and the client still counts as free.
		const TArray<FGuid> IDs = Probe.Client->RequestDownloadIamges(URLs, Custom, EVeskChatGPTProtocol::CHATGPT_CUSTOM_0, EVeskChatGPTVerbType::CHATGPT_GET);
		ASSERT_EQ(IDs.Num(), 3);
		for (const FGuid& ID : IDs)
		{
			EXPECT_TRUE(ID.IsValid());
		}
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
		EXPECT_EQ(Probe.Client->Requests.Num(), 3);
		// The total includes the generation request: 1 + 3 = 4.
		ASSERT_TRUE(Probe.WaitFor(4));
		for (int32 Index = 1; Index < 4; ++Index)
		{
			const FCompletion& Done = Probe.Completions[Index];
			EXPECT_TRUE(Done.bConnected);
			EXPECT_EQ(Done.Response->GetResponseCode(), 200);
			EXPECT_EQ(GetRequestProtocol(Done.Request), EVeskChatGPTProtocol::CHATGPT_CUSTOM_0);
			ASSERT_GT(Done.Response->GetContent().Num(), 8);
			// A PNG file opens with an eight-byte signature whose second byte is 'P', so this
			// tells a real image from an error text.
			EXPECT_EQ(Done.Response->GetContent()[1], 'P');
		}
		const nlohmann::json Records = Cloud.Cloud.Records("chat");
		ASSERT_EQ(Records.size(), 4u);
		// Record 0 is the generation request, so the downloads start at 1.
		for (size_t Index = 1; Index < 4; ++Index)
		{
			EXPECT_EQ(Records[Index]["method"], "GET");
			bool bKey = false, bSlot = false, bContentType = false;
			for (const auto& Header : Records[Index]["headers"])
			{
				// The flags gather over all headers of one request. A download must carry the
				// custom header but not the key, since its address comes from an answer and not
				// from the client's own base address.
				bKey |= Header[0] == "Authorization";
				bSlot |= Header[0] == "X-Slot" && Header[1] == "2";
				bContentType |= Header[0] == "Content-Type";
			}
			EXPECT_FALSE(bKey);
			EXPECT_FALSE(bContentType);
			EXPECT_TRUE(bSlot);
		}
		EXPECT_EQ(Probe.Client->Requests.Num(), 0);
	}

	TEST(VeskChatGPTHttp, RefusedConnectionAndRefusedStart)
	{
		FClientProbe Probe;
		int Port = 0;
		{
			// The server lives only in this block. It supplies a port that was just in use and has
			// no listener once the block ends, so the connection below is refused.
			FRawHttpServer Closed;
			Port = std::stoi(Closed.Url().substr(17));
		}
		// A refused connection still counts as a started request: the ID is valid, and the failure
		// arrives later through the completion with bConnected false.
		const FGuid ID = Probe.Client->Request(VeskUtf8ToString(("http://127.0.0.1:" + std::to_string(Port) + "/v1/completions").c_str()), TEXT("{}"), {},
			EVeskChatGPTProtocol::CHATGPT_CHAT);
		ASSERT_TRUE(ID.IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		EXPECT_FALSE(Probe.Completions[0].bConnected);
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
		EXPECT_EQ(Probe.Client->Requests.Num(), 0);

		// A URL the engine will not start: its completion runs before the call returns.
		EXPECT_FALSE(Probe.Client->Request(TEXT("ftp://127.0.0.1/x"), TEXT("{}"), {}, EVeskChatGPTProtocol::CHATGPT_CHAT).IsValid());
		// There is no wait before this check, because the second completion has already run inside
		// the call. Owners must therefore expect their callback before they get the ID, which is
		// invalid here.
		EXPECT_EQ(Probe.Completions.Num(), 2);
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
		EXPECT_FALSE(Probe.Client->RequestDownloadIamge(TEXT("nothttp"), EVeskChatGPTProtocol::CHATGPT_DOWNLOAD_IMAGES).IsValid());
		EXPECT_EQ(Probe.Completions.Num(), 3);
		EXPECT_EQ(Probe.Client->Requests.Num(), 0);
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
	}

	// A request that never gets an answer ends with the time-out (driven by the clock seam).
	TEST(VeskChatGPTHttp, StalledConnectionTimesOut)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		ASSERT_TRUE(Cloud.Cloud.SetScript(R"([{"service":"chat","path":"/v1/*","action":"stall"}])"));
		FScopedFakeClock Clock;
		FClientProbe Probe;
		ASSERT_TRUE(Probe.Client->RequestByParam(Completion(TEXT("hang")), {}).IsValid());
		// The clock may move only after the service has the request; otherwise the test could time
		// out a connection that was still being made.
		ASSERT_TRUE(TickUntil([&] { return Cloud.Cloud.Records("chat").size() == 1; }));
		Clock.Clock.Advance(9.0);
		// Twenty ticks give the manager ample chance to end the request too early. Time stands
		// still meanwhile, because only the test moves the clock.
		for (int32 Tick = 0; Tick < 20; ++Tick)
		{
			FHttpModule::Get().GetHttpManager().Tick(0.0f);
		}
		EXPECT_EQ(Probe.Completions.Num(), 0);
		// 9.0 + 1.5 = 10.5 s in all, so the two checks place the time-out between 9 and 10.5 s.
		Clock.Clock.Advance(1.5);
		ASSERT_TRUE(Probe.WaitFor(1));
		EXPECT_FALSE(Probe.Completions[0].bConnected);
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
	}

	// Mend: the time-out counts from the last byte, so a streamed answer that
	// keeps arriving is never cut off however long it takes in all.
	TEST(VeskChatGPTHttp, StreamThatKeepsArrivingIsNotCutOff)
	{
		// The pause between events makes the answer arrive in several bursts, which the progress
		// callback needs in order to move the clock between them.
		FChatCloud Cloud(Key, ",\"stream_interval_ms\":8");
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FScopedFakeClock Clock;
		FClientProbe Probe;
		FVeskChatGPTStreamDecoder Decoder;
		FVeskChatGPTSentenceSplitter Splitter;
		TArray<FString> Sentences;
		Probe.OnProgress = [&](FHttpRequestPtr Request, int32, int32) {
			// Progress can be reported before there is a response, for instance while the request
			// is still being sent.
			if (!Request->GetResponse().IsValid())
			{
				return;
			}
			TArray<FChatGPTCompletionResponses> Pieces;
			// The content is the whole body so far. The decoder remembers how much it has seen, so
			// Pieces receives only the new events.
			Decoder.DecodeContent(Request->GetResponse()->GetContent(), Pieces);
			for (const FChatGPTCompletionResponses& Piece : Pieces)
			{
				Splitter.AddResponse(Piece, Sentences);
			}
			// Each burst of bytes comes 6 s after the one before.
			Clock.Clock.Advance(6.0);
		};
		FChatGPTCompletionContextParam Chat;
		Chat.bStream = true;
		ASSERT_TRUE(Probe.Client->RequestContext(TEXT("Tell me more"), Chat, {}).IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		ASSERT_TRUE(Probe.Completions[0].bConnected);
		// Three bursts 6 s apart make 18 s, well past the time-out measured in the test before,
		// yet the request must end with bConnected true.
		EXPECT_GE(Probe.ProgressEvents, 3);
		EXPECT_GT(Probe.Completions[0].Request->GetElapsedTime(), 15.0f);

		// The pieces decoded on the way equal the whole answer, cut the same way.
		const FString Body = Probe.Completions[0].Response->GetContentAsString();
		TArray<FString> Whole;
		FString FullText;
		ParseStreamToSentences(Body, Whole, &FullText);
		EXPECT_EQ(Utf8(FullText), "Hello! You asked: Tell me more. Here is a short answer, in a few parts; each part ends with a mark. Is that clear? Good.");
		EXPECT_EQ(Sentences, Whole);
		// One sentence for each mark in the text above, with the comma, the colon and the
		// semicolon counted too: "!", ":", ".", ",", ";", ".", "?", "." make 8.
		EXPECT_EQ(Whole.Num(), 8);
	}

	// Mend: a stream that stops sending still ends, once the idle time has passed since its last byte.
	TEST(VeskChatGPTHttp, StalledStreamEndsWithATimeout)
	{
		// The service sends four events and then goes silent with the connection open, so only the
		// time-out can end the request.
		FChatCloud Cloud(Key, ",\"stall_after_events\":4");
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FScopedFakeClock Clock;
		FClientProbe Probe;
		FChatGPTCompletionParam Param = Completion(TEXT("stall"), true);
		ASSERT_TRUE(Probe.Client->RequestByParam(Param, {}).IsValid());
		// Reads the response through the client's map, since no completion exists yet. Replacing
		// "data:" with itself changes nothing but returns the number of matches, which is the
		// number of events received.
		auto EventsSoFar = [&] {
			const TSharedPtr<FVeskChatGPTHttp>& C = Probe.Client;
			if (C->Requests.Num() != 1)
			{
				return 0;
			}
			const FHttpResponsePtr Response = (*C->Requests.begin()).Value->GetResponse();
			return Response.IsValid() ? Response->GetContentAsString().ReplaceInline(TEXT("data:"), TEXT("data:")) : 0;
		};
		ASSERT_TRUE(TickUntil([&] { return EventsSoFar() == 4; }));
		// Late bytes moved the time-out: 8 s after the last one nothing has ended.
		Clock.Clock.Advance(8.0);
		for (int32 Tick = 0; Tick < 20; ++Tick)
		{
			FHttpModule::Get().GetHttpManager().Tick(0.0f);
		}
		EXPECT_EQ(Probe.Completions.Num(), 0);
		// 8.0 + 2.5 = 10.5 s after the last byte, the same bound as for a request that got no
		// answer at all.
		Clock.Clock.Advance(2.5);
		ASSERT_TRUE(Probe.WaitFor(1));
		EXPECT_FALSE(Probe.Completions[0].bConnected);
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
	}

	// Mend: each progress event logs only the bytes that are new, never the whole body again.
	TEST(VeskChatGPTHttp, ProgressLogsEachByteOnce)
	{
		FChatCloud Cloud(Key, ",\"stream_interval_ms\":2");
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FVeskLogCapture Capture;
		FClientProbe Probe;
		// The prompt holds characters of several bytes, so the logged pieces are also checked for
		// text outside ASCII.
		ASSERT_TRUE(Probe.Client->RequestByParam(Completion(TEXT("\u4f60\u597d"), true), {}).IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		FString Logged;
		int32 Lines = 0;
		for (const FVeskLogLine& Line : Capture.Lines())
		{
			if (Line.Message.StartsWith(TEXT("[OnRequestProgress] "), ESearchCase::CaseSensitive))
			{
				// The prefix "[OnRequestProgress] " is 20 characters long, and what follows it is
				// the logged part of the body.
				Logged += Line.Message.RightChop(20);
				++Lines;
			}
		}
		// With a single line the test would prove nothing, because the body would have arrived in
		// one piece. The joined lines must equal the body exactly, so a repeated or lost byte
		// shows up.
		EXPECT_GE(Lines, 2);
		EXPECT_EQ(Utf8(Logged), Utf8(Probe.Completions[0].Response->GetContentAsString()));
		EXPECT_NE(Utf8(Logged).find("\xe3\x80\x82"), std::string::npos);
	}

	// The key never reaches a log, not even when the service echoes it back.
	TEST(VeskChatGPTHttp, KeyIsNeverLogged)
	{
		// The service expects another key than the client sends, so it answers 401 and repeats the
		// wrong key in its error text.
		FChatCloud Cloud("sk-the-right-one");
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FVeskLogCapture Capture;
		const char* Wrong = "sk-wrong-secret-5f3a9";
		FClientProbe Probe(Wrong);
		ASSERT_TRUE(Probe.Client->RequestByParam(Completion(TEXT("hi"), true), {}).IsValid());
		ASSERT_TRUE(Probe.WaitFor(1));
		EXPECT_EQ(Probe.Completions[0].Response->GetResponseCode(), 401);
		// Confirms that the key really is in the body. Without this the log check below could pass
		// only because there was nothing to hide.
		EXPECT_NE(Utf8(Probe.Completions[0].Response->GetContentAsString()).find(Wrong), std::string::npos);
		// Transcription builds its request in another way, so its log lines are checked as well.
		ASSERT_TRUE(Probe.Client->RequestTranscriptions({1, 2}).IsValid());
		ASSERT_TRUE(Probe.WaitFor(2));
		bool bMasked = false;
		for (const FVeskLogLine& Line : Capture.Lines())
		{
			EXPECT_EQ(Utf8(Line.Message).find(Wrong), std::string::npos) << Utf8(Line.Message);
			// The mask is eight asterisks although the key has 21 characters, so it does not give
			// away the length. Finding it shows that the line was logged with the key replaced,
			// not left out.
			bMasked |= Line.Message.Contains(TEXT("Incorrect API key provided: ********."));
		}
		EXPECT_TRUE(bMasked);
	}

	TEST(VeskChatGPTHttp, CancelEndsThroughTheCompletion)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		ASSERT_TRUE(Cloud.Cloud.SetScript(R"([{"service":"chat","path":"/v1/*","action":"stall"}])"));
		FClientProbe Probe;
		// Cancelling an unknown ID does nothing, here with no request in flight and again below
		// while one is running.
		Probe.Client->CancelRequest(FGuid(1, 2, 3, 4));
		const FGuid ID = Probe.Client->RequestByParam(Completion(TEXT("hang")), {});
		ASSERT_TRUE(ID.IsValid());
		ASSERT_TRUE(TickUntil([&] { return Cloud.Cloud.Records("chat").size() == 1; }));
		Probe.Client->CancelRequest(FGuid(1, 2, 3, 4));
		EXPECT_EQ(Probe.Client->Requests.Num(), 1);
		Probe.Client->CancelRequest(ID);
		// Cancelling does not remove the request at once. It stays in the map until a later tick
		// delivers the completion, so the client is not free straight after the call.
		EXPECT_EQ(Probe.Client->Requests.Num(), 1);
		ASSERT_TRUE(Probe.WaitFor(1));
		EXPECT_FALSE(Probe.Completions[0].bConnected);
		EXPECT_EQ(Probe.Client->Requests.Num(), 0);
		EXPECT_TRUE(Probe.Client->bLeaveUnused);
	}

	TEST(VeskChatGPTHttp, DestroyedClientGetsNoCallbacks)
	{
		FChatCloud Cloud(Key, ",\"stream_interval_ms\":2");
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		auto Probe = std::make_unique<FClientProbe>();
		int32 Calls = 0;
		FVeskChatGPTHttpDelegates Bundle;
		Bundle.OnComplete.BindLambda([&](FHttpRequestPtr, FHttpResponsePtr, bool) { ++Calls; });
		Bundle.OnProgress.BindLambda([&](FHttpRequestPtr, int32, int32) { ++Calls; });
		TSharedPtr<FVeskChatGPTHttp> Client = FVeskChatGPTHttp::CreateHttpObject(Bundle);
		Client->OpenAIKey = VeskUtf8ToString(Key);
		// Streaming makes progress events likely as well as the completion, so both kinds of late
		// callback get their chance.
		ASSERT_TRUE(Client->RequestByParam(Completion(TEXT("bye"), true), {}).IsValid());
		// Drops the test's reference while the request is still in flight. The ticks that follow
		// let the transfer run out, and a callback reaching the old owner would raise Calls.
		Client.Reset();
		ASSERT_TRUE(TickUntilIdle());
		EXPECT_EQ(Calls, 0);
	}
}
