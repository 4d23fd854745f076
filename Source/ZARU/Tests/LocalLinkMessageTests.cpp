// The client's handling of the local server's messages as the channel hands
// them over: a whole message reaches its handler; a cut one is an error that
// drops its sentence, never counts as success and carries no recognised text.
#include "SessionTestSupport.h"

#include "MirevoCommon.h"
#include "MirevoLocalLink.h"
#include "Session/SessionManage.h"

#include <gtest/gtest.h>

namespace
{
	// Stands in for the session's user: the overrides only record what arrives, so a test can see
	// how often a result was reported and with which values.
	class FRecordingSession : public FLocalSessionManage
	{
	public:
		struct FResult
		{
			int32 Index = 0;
			FString Audio;
			FString BlendShape;
			uint8 Result = 0;
		};
		virtual void OnSpeechResult(int32 Index, const FString& AudioPath, const FString& BlendShapeJsonPath, uint8 Result) override
		{
			Results.Add({Index, AudioPath, BlendShapeJsonPath, Result});
		}
		TArray<FResult> Results;
		int32 ReadyCount = 0;

	protected:
		virtual void OnServerReady() override { ++ReadyCount; }
	};

	// Takes the message by value, so the caller's copy stays whole and can be delivered again. The
	// message must not be empty.
	TArray<uint8> WithoutLastByte(TArray<uint8> Message)
	{
		Message.RemoveAt(Message.Num() - 1);
		return Message;
	}

	class ZARULocalLinkMessages : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Session = MakeShared<FRecordingSession>();
			Session->OnAlibabaCloudValidation.BindLambda([this](uint8 Result) { Validations.Add(Result); });
			Session->OnSpeechRecognition.BindLambda([this](const FString& Text) { Recognised.Add(Text); });
		}
		// The bytes go into the channel first because the session reads them from there. The
		// number travels separately, which lets a test announce one message and supply the bytes
		// of another.
		void Deliver(uint32 Number, TArray<uint8> Message)
		{
			Channel.SetRecvMessage(MoveTemp(Message));
			Session->OnNetMessage(Number, &Channel);
		}

		FSessionTestProject Project;
		FVeskChannel Channel;
		TSharedPtr<FRecordingSession> Session;
		TArray<uint8> Validations;
		TArray<FString> Recognised;
	};
}

TEST_F(ZARULocalLinkMessages, ASpeechResultCutAnywhereDropsItsSentenceWithoutPaths)
{
	const MirevoLocalLink::FSynthesisResponse Whole{3, TEXT("QQ=="), TEXT("Qg=="), (uint8)EIdentifySynthesisResults::ISR_Success};
	const TArray<uint8> Message = MirevoLocalLink::WriteSynthesisResponse(FGuid(), Whole);
	Deliver(VP_RecognitionSynthesisResponses, Message);
	ASSERT_EQ(Session->Results.Num(), 1);
	EXPECT_EQ(Session->Results[0].Index, 3);
	EXPECT_EQ(Session->Results[0].Audio, TEXT("QQ=="));
	EXPECT_EQ(Session->Results[0].BlendShape, TEXT("Qg=="));
	// Without its result byte the message could otherwise pass as a success with both paths.
	Deliver(VP_RecognitionSynthesisResponses, WithoutLastByte(Message));
	ASSERT_EQ(Session->Results.Num(), 2);
	// The index lies before the cut and is kept, so the caller knows which sentence to drop; the
	// paths were readable too but are withheld.
	EXPECT_EQ(Session->Results[1].Index, 3);
	EXPECT_TRUE(Session->Results[1].Audio.IsEmpty());
	EXPECT_TRUE(Session->Results[1].BlendShape.IsEmpty());
	// Cut inside the index: no sentence is named.
	TArray<uint8> Short = Message;
	Short.SetNum(26);
	Deliver(VP_RecognitionSynthesisResponses, Short);
	// A result is reported even now, with -1 as index, so the failure does not pass in silence.
	ASSERT_EQ(Session->Results.Num(), 3);
	EXPECT_EQ(Session->Results[2].Index, -1);
}

TEST_F(ZARULocalLinkMessages, TheKeysCheckIsASuccessOnlyWhenItsByteSaysSo)
{
	const TArray<uint8> Success = MirevoLocalLink::WriteByteResponse(VP_AlibabaCloudInitializationResponses, FGuid(), (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);
	Deliver(VP_AlibabaCloudInitializationResponses, WithoutLastByte(Success));
	// Another message's bytes left in the channel.
	Deliver(VP_AlibabaCloudInitializationResponses, MirevoLocalLink::WriteByteResponse(VP_StartSpeechRecognitionResponses, FGuid(), 1));
	// Neither the cut message nor the foreign one may make the session ready.
	EXPECT_EQ(Session->ReadyCount, 0);
	Deliver(VP_AlibabaCloudInitializationResponses, Success);
	EXPECT_EQ(Session->ReadyCount, 1);
	// In order of delivery: the cut message, the foreign one, the whole one. Each failure is
	// reported as an error, not swallowed.
	const TArray<uint8> Expected = {(uint8)EZURAAuthentication::AUTHENTICATION_ERROR, (uint8)EZURAAuthentication::AUTHENTICATION_ERROR,
		(uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS};
	EXPECT_EQ(Validations, Expected);
}

TEST_F(ZARULocalLinkMessages, ACutRecognisedTextIsNotHandedOn)
{
	const TArray<uint8> Message = MirevoLocalLink::WriteRecognitionText(FGuid(), TEXT("bonjour"));
	// The cut text comes first, so if it were handed on it would take the first place in the list
	// and raise the count to 2.
	Deliver(VP_SpeechRecognitionResponses, WithoutLastByte(Message));
	Deliver(VP_SpeechRecognitionResponses, Message);
	ASSERT_EQ(Recognised.Num(), 1);
	EXPECT_EQ(Recognised[0], TEXT("bonjour"));
}
