// The Blueprint chat object: routing of finished requests by kind, decoded
// answers through OnSuccess, everything else through OnFailure with "Error".
#include "ChatTestSupport.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Object/VeskChatGPTObject.h"
#include "UObject/StrongObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "VeskChatGPTJson.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace VeskChatTest;

// Collects what the chat object broadcasts so a test can check it after ticking. The handlers only
// store data; all expectations stay in the tests.
class UChatListener : public UObject
{
	VESK_CLASS(UChatListener, UObject)

public:
	// One entry for each success event, in order of arrival. SuccessMessages grows in step with
	// it, so the same index in both belongs to the same request.
	TArray<TArray<FString>> Successes;
	TArray<FString> SuccessMessages;
	TArray<FString> FailureMessages;
	// Sum of the list sizes over all failures, so a single zero proves that every failure came
	// with an empty list.
	int32 FailureDataNum = 0;
	TArray<int32> ProgressBytes;
	TArray<FString> Headers;

	void HandleSuccess(const TArray<FString>& InData, FString InMsg)
	{
		Successes.Add(InData);
		SuccessMessages.Add(InMsg);
	}
	void HandleFailure(const TArray<FString>& InData, FString InMsg)
	{
		FailureDataNum += InData.Num();
		FailureMessages.Add(InMsg);
	}
	// Keeps the size of the array handed over, not either of the two byte counters.
	void HandleProgress(const TArray<uint8>& InData, int32 SendBytes, int32 BytesReceived) { ProgressBytes.Add(InData.Num()); }
	void HandleHeader(FString InHeardName, FString InHeardValue) { Headers.Add(InHeardName); }

	// Progress and header calls are left out, so the count rises only when a request reports its
	// end as success or failure.
	int32 Events() const { return Successes.Num() + FailureMessages.Num(); }
};

IMPLEMENT_VESK_CLASS(UChatListener, "/Script/VeskChatGPTTests")
{
	VESK_FUNCTION(HandleSuccess);
	VESK_FUNCTION(HandleFailure);
	VESK_FUNCTION(HandleProgress);
	VESK_FUNCTION(HandleHeader);
}

namespace
{
	constexpr const char* Key = "sk-object-test-key";

	// Capture is declared first, so it is built before the chat object and destroyed after it. The
	// strong pointers keep both objects from being garbage collected while a test ticks.
	struct FObjectFixture
	{
		FVeskLogCapture Capture;
		TStrongObjectPtr<UChatListener> Listener{NewObject<UChatListener>()};
		TStrongObjectPtr<UVeskChatGPTObject> Chat;

		explicit FObjectFixture(bool bBindSuccess = true)
		{
			// With no parent given, the listener passed as the world object also becomes the
			// outer.
			Chat.Reset(UVeskChatGPTObject::CreateObject(Listener.Get(), nullptr, nullptr));
			if (bBindSuccess)
			{
				Chat->OnSuccess.AddDynamic(Listener.Get(), &UChatListener::HandleSuccess);
			}
			Chat->OnFailure.AddDynamic(Listener.Get(), &UChatListener::HandleFailure);
			Chat->OnProgress.AddDynamic(Listener.Get(), &UChatListener::HandleProgress);
			Chat->OnReceivedResponse.AddDynamic(Listener.Get(), &UChatListener::HandleHeader);
			Chat->SetOpenAIKey(VeskUtf8ToString(Key));
		}

		// Turns each test that uses the fixture into a check that the key never reached a captured
		// log line. The members are still alive while this body runs.
		~FObjectFixture()
		{
			for (const FVeskLogLine& Line : Capture.Lines())
			{
				EXPECT_EQ(Utf8(Line.Message).find(Key), std::string::npos) << Utf8(Line.Message);
			}
		}

		// Count is the total since the fixture was built, not the number of new events: a test
		// that has seen two must wait for 3. More events than asked also pass, so exact numbers
		// need their own check.
		bool WaitForEvents(int32 Count) { return TickUntil([&] { return Listener->Events() >= Count; }); }
	};

	TEST(VeskChatGPTObject, CreateObjectChecksItsArguments)
	{
		TStrongObjectPtr<UChatListener> World(NewObject<UChatListener>());
		TStrongObjectPtr<UChatListener> Parent(NewObject<UChatListener>());
		EXPECT_EQ(UVeskChatGPTObject::CreateObject(nullptr, nullptr, nullptr), nullptr);
		// A class that does not derive from the chat object is refused, while a null class, as for
		// A below, falls back to the default one.
		EXPECT_EQ(UVeskChatGPTObject::CreateObject(World.Get(), UChatListener::StaticClass(), nullptr), nullptr);
		TStrongObjectPtr<UVeskChatGPTObject> A(UVeskChatGPTObject::CreateObject(World.Get(), nullptr, nullptr));
		ASSERT_TRUE(A.IsValid());
		EXPECT_EQ(A->GetOuter(), World.Get());
		EXPECT_TRUE(A->IsLeaveUnused());
		TStrongObjectPtr<UVeskChatGPTObject> B(UVeskChatGPTObject::CreateObject(World.Get(), UVeskChatGPTObject::StaticClass(), Parent.Get()));
		ASSERT_TRUE(B.IsValid());
		EXPECT_EQ(B->GetOuter(), Parent.Get());
		// No key yet: JSON requests are refused.
		EXPECT_FALSE(B->RequestByParam(FChatGPTCompletionParam(), {}).IsValid());
		// An invalid id is how a caller learns that no request was started; here the audio is
		// empty, and below the file does not exist.
		EXPECT_FALSE(B->RequestTranscriptionsFormMemory(TArray<uint8>()).IsValid());
		EXPECT_FALSE(B->RequestTranscriptionsFormFile(TEXT("/nonexistent.wav")).IsValid());

		// An object not made by CreateObject has no client: nothing starts, nothing crashes.
		TStrongObjectPtr<UVeskChatGPTObject> Bare(NewObject<UVeskChatGPTObject>());
		Bare->SetOpenAIKey(TEXT("k"));
		// False although nothing is running: without a client the object does not count as idle,
		// so false alone does not prove that a request is in flight.
		EXPECT_FALSE(Bare->IsLeaveUnused());
		EXPECT_FALSE(Bare->VeskRequest(FChatGPTCompletionParam(), {}).IsValid());
		EXPECT_FALSE(Bare->RequestDownloadIamge(TEXT("http://127.0.0.1:9/x"), TEXT("/tmp/x")).IsValid());
		// A well-formed id that belongs to no request; the call has to return without effect.
		Bare->CancelRequest(FGuid(1, 1, 1, 1));
	}

	TEST(VeskChatGPTObject, FunctionsRegisteredInOrder)
	{
		TArray<FString> Names;
		for (const UFunction* Function : UVeskChatGPTObject::StaticClass()->GetOwnFunctions())
		{
			Names.Add(Function->GetName());
		}
		// The list is alphabetical and the comparison depends on order, so a function added to the
		// class must be entered here at its sorted place.
		const TArray<FString> Expected = {TEXT("CancelRequest"), TEXT("CreateObject"), TEXT("IsLeaveUnused"), TEXT("Request"), TEXT("RequestByParam"),
			TEXT("RequestContext"), TEXT("RequestDownloadIamge"), TEXT("RequestImage"), TEXT("RequestTranscriptionsFormFile"),
			TEXT("RequestTranscriptionsFormMemory"), TEXT("SetOpenAIKey"), TEXT("VeskRequest")};
		EXPECT_EQ(Names, Expected);
		EXPECT_TRUE(UVeskChatGPTObject::StaticClass()->FindFunctionByName(FName(TEXT("CreateObject")))->IsStatic());
		EXPECT_EQ(UVeskChatGPTObject::StaticClass()->GetName(), FString(TEXT("VeskChatGPTObject")));
	}

	// One object serves six requests in turn. The indexes into Successes and the totals given to
	// WaitForEvents follow that order, so a request inserted in the middle shifts all later ones.
	TEST(VeskChatGPTObject, AnswersAreDecodedByKind)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FObjectFixture F;

		FChatGPTCompletionParam Two;
		Two.Prompt = TEXT("twice");
		// Two choices arrive as one event with two strings, not as two events.
		Two.N = 2;
		ASSERT_TRUE(F.Chat->VeskRequest(Two, {}).IsValid());
		// Holds because the answer is delivered during ticking, and nothing has ticked since the
		// request started.
		EXPECT_FALSE(F.Chat->IsLeaveUnused());
		ASSERT_TRUE(F.WaitForEvents(1));
		EXPECT_TRUE(F.Chat->IsLeaveUnused());
		ASSERT_EQ(F.Listener->Successes.Num(), 1);
		ASSERT_EQ(F.Listener->Successes[0].Num(), 2);
		// rfind with position 0 can match only at the start, so this tests the prefix and leaves
		// the rest of the answer free.
		EXPECT_EQ(Utf8(F.Listener->Successes[0][0]).rfind("\n\nHello! You asked: twice.", 0), 0u);
		EXPECT_EQ(F.Listener->Successes[0][0], F.Listener->Successes[0][1]);
		EXPECT_TRUE(F.Listener->SuccessMessages[0].IsEmpty());
		EXPECT_GE(F.Listener->ProgressBytes.Num(), 1);
		EXPECT_TRUE(F.Listener->Headers.Contains(TEXT("Content-Type")));

		// Sends non-ASCII text through the request and back. The expected prefix is spelled as
		// UTF-8 bytes, so the check does not depend on the encoding of the source.
		ASSERT_TRUE(F.Chat->RequestContext(TEXT("\u4f60\u597d"), FChatGPTCompletionContextParam(), {}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(2));
		ASSERT_EQ(F.Listener->Successes[1].Num(), 1);
		EXPECT_EQ(Utf8(F.Listener->Successes[1][0]).rfind("\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x81", 0), 0u);

		FChatGPTImageGenerationParam Image;
		Image.Prompt = TEXT("sky");
		Image.ImageNumber = 2;
		Image.ImageEncoding = EVeskChatGPTImageEncoding::IMG_BASE64;
		ASSERT_TRUE(F.Chat->RequestImage(Image, {}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(3));
		EXPECT_EQ(F.Listener->Successes[2].Num(), 2);
		// For images the message names the encoding, telling the receiver how to read the strings;
		// for chat it was empty above.
		EXPECT_EQ(Utf8(F.Listener->SuccessMessages[2]), "b64_json");

		// Request is routed as plain chat whatever it asks: a body that is no completion decodes to nothing.
		ASSERT_TRUE(F.Chat->Request(VeskUtf8ToString(Cloud.Cloud.Url("chat", "/v1/images/generations").c_str()), TEXT("{\"prompt\":\"x\"}"), {}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(4));
		// Still a success event: a good status with an undecodable body gives an empty list, so
		// receivers must check the size before reading the first entry.
		EXPECT_EQ(F.Listener->Successes[3].Num(), 0);

		ASSERT_TRUE(F.Chat->RequestTranscriptionsFormMemory({1, 2, 3}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(5));
		ASSERT_EQ(F.Listener->Successes[4].Num(), 1);
		EXPECT_EQ(Utf8(F.Listener->Successes[4][0]), "Heard 5 bytes of audio.wav with whisper-1.");
		// Checked before the error request, so the failure that follows is certain to be entry 0.
		EXPECT_EQ(F.Listener->FailureMessages.Num(), 0);

		// An error status fails, with an empty list and "Error".
		ASSERT_TRUE(F.Chat->Request(VeskUtf8ToString(Cloud.Cloud.Url("chat", "/v1/nothing").c_str()), TEXT("{}"), {}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(6));
		ASSERT_EQ(F.Listener->FailureMessages.Num(), 1);
		EXPECT_EQ(Utf8(F.Listener->FailureMessages[0]), "Error");
		EXPECT_EQ(F.Listener->FailureDataNum, 0);
	}

	// With nothing bound to OnSuccess the result is sent to OnFailure, so a caller who binds only
	// that one still learns that the request ended.
	TEST(VeskChatGPTObject, WithoutOnSuccessEvenAGoodAnswerFails)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FObjectFixture F(false);
		ASSERT_TRUE(F.Chat->RequestByParam(FChatGPTCompletionParam(), {}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(1));
		EXPECT_EQ(F.Listener->FailureMessages.Num(), 1);
	}

	TEST(VeskChatGPTObject, TranscriptionWithoutTextGivesOneEmptyString)
	{
		FRawHttpServer Server(R"({"language":"en"})");
		::setenv("VESKCHATGPT_BASE_URL", Server.Url("/").c_str(), 1);
		FObjectFixture F;
		ASSERT_TRUE(F.Chat->RequestTranscriptionsFormMemory({1}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(1));
		::unsetenv("VESKCHATGPT_BASE_URL");
		ASSERT_EQ(F.Listener->Successes.Num(), 1);
		// Differs from chat, where a body that does not decode gives no strings at all.
		ASSERT_EQ(F.Listener->Successes[0].Num(), 1);
		EXPECT_TRUE(F.Listener->Successes[0][0].IsEmpty());
	}

	// A finished download raises neither event, but a failed one raises OnFailure. Code that waits
	// for the file has to watch IsLeaveUnused.
	TEST(VeskChatGPTObject, DownloadsAreSavedWithoutAnEvent)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		FObjectFixture F;
		// The defaults ask for one image as a URL, which gives the download below its address.
		FChatGPTImageGenerationParam Image;
		ASSERT_TRUE(F.Chat->RequestImage(Image, {}).IsValid());
		ASSERT_TRUE(F.WaitForEvents(1));
		ASSERT_EQ(F.Listener->Successes[0].Num(), 1);
		const FString URL = F.Listener->Successes[0][0];

		const FString Path = VeskUtf8ToString((Cloud.Cloud.Folder() + "/saved/image.png").c_str());
		ASSERT_TRUE(F.Chat->RequestDownloadIamge(URL, Path).IsValid());
		ASSERT_TRUE(TickUntil([&] { return F.Chat->IsLeaveUnused(); }));
		// The one event is from the image request.
		EXPECT_EQ(F.Listener->Events(), 1);
		TArray<uint8> Saved;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Saved, *Path));
		// A PNG signature has the letter P as its second byte, so this tells image data from an
		// error text.
		EXPECT_EQ(Saved[1], 'P');

		ASSERT_TRUE(F.Chat->RequestDownloadIamge(URL + TEXT("missing"), Path + TEXT(".2")).IsValid());
		ASSERT_TRUE(F.WaitForEvents(2));
		EXPECT_EQ(Utf8(F.Listener->FailureMessages[0]), "Error");
		// A failed download must not leave a file behind.
		EXPECT_FALSE(std::filesystem::exists(Utf8(Path + TEXT(".2"))));
	}

	TEST(VeskChatGPTObject, CancelEndsInFailure)
	{
		FChatCloud Cloud(Key);
		ASSERT_TRUE(Cloud.bStarted) << Cloud.Cloud.Error();
		// Set before the request goes out, so that it hangs and cannot finish before it is
		// cancelled.
		ASSERT_TRUE(Cloud.Cloud.SetScript(R"([{"service":"chat","path":"/v1/*","action":"stall"}])"));
		FObjectFixture F;
		const FGuid ID = F.Chat->RequestByParam(FChatGPTCompletionParam(), {});
		ASSERT_TRUE(ID.IsValid());
		// Waits until the server has recorded the request, so the cancel hits one that is really
		// under way.
		ASSERT_TRUE(TickUntil([&] { return Cloud.Cloud.Records("chat").size() == 1; }));
		F.Chat->CancelRequest(ID);
		ASSERT_TRUE(F.WaitForEvents(1));
		EXPECT_EQ(Utf8(F.Listener->FailureMessages[0]), "Error");
		EXPECT_TRUE(F.Chat->IsLeaveUnused());
	}
}
