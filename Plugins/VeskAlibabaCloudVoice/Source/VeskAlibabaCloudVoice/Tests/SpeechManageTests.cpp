// The manager's handle table, pacing and token upkeep (against the local cloud's token exchange).
#include "VoiceTestSupport.h"

#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"

#include <cstdlib>

using namespace VoiceTest;

using SpeechManage = FVoiceTest;

// Follows handles through their whole life: allocated, asked to stop, removed, and forgotten when
// the manager is destroyed.
TEST_F(SpeechManage, HandlesAreUniqueAndUnknownOnesReadStopped)
{
	FVeskAlibabaCloudVoiceManage* Manage = FVeskAlibabaCloudVoiceManage::Get();
	// An unknown handle reads as stopped, so work that polls a handle no longer in the table will
	// end rather than run on.
	EXPECT_TRUE(Manage->IsStopRequested(-5));
	EXPECT_FALSE(Manage->RequestStop(-5));
	EXPECT_FALSE(Manage->HasHandle(-5));
	TSet<int32> Seen;
	for (int32 i = 0; i < 300; ++i)
	{
		// None of these handles is removed, so each new one has to differ from all those still in
		// the table.
		const int32 Handle = Manage->AllocateHandle();
		EXPECT_GE(Handle, 0);
		EXPECT_LE(Handle, 999999999);
		EXPECT_FALSE(Seen.Contains(Handle));
		Seen.Add(Handle);
	}
	const int32 Handle = Manage->AllocateHandle();
	EXPECT_FALSE(Manage->IsStopRequested(Handle));
	EXPECT_TRUE(Manage->RequestStop(Handle));
	EXPECT_TRUE(Manage->IsStopRequested(Handle));
	// A stop request only sets a flag; the entry stays until RemoveHandle takes it out.
	EXPECT_TRUE(Manage->HasHandle(Handle));
	EXPECT_TRUE(Manage->RemoveHandle(Handle));
	EXPECT_FALSE(Manage->HasHandle(Handle));
	FVeskAlibabaCloudVoiceManage::Destroy();
	// The second Destroy finds no manager and has to do nothing. The Get that follows builds a new
	// one with an empty table.
	FVeskAlibabaCloudVoiceManage::Destroy();
	EXPECT_FALSE(FVeskAlibabaCloudVoiceManage::Get()->HasHandle(*Seen.begin()));
}

TEST(SpeechManageHelpers, SendPacing)
{
	// At two bytes per sample, 16000 Hz is 32 bytes per millisecond and 8000 Hz is 16, so both of
	// the first rows give 100. Rate 2 doubles the first to 200, and 400 Hz has less than one byte
	// per millisecond, which gives 0.
	EXPECT_EQ(FVeskAlibabaCloudVoiceManage::GetSendAudioSleepTime(3200, 16000, 1), 100);
	EXPECT_EQ(FVeskAlibabaCloudVoiceManage::GetSendAudioSleepTime(1600, 8000, 1), 100);
	EXPECT_EQ(FVeskAlibabaCloudVoiceManage::GetSendAudioSleepTime(3200, 16000, 2), 200);
	EXPECT_EQ(FVeskAlibabaCloudVoiceManage::GetSendAudioSleepTime(3200, 400, 1), 0);
}

TEST_F(SpeechManage, ExpiryCountsTenSecondsEarlyAndAsUnsigned)
{
	FVeskAlibabaCloudVoiceManage::SetNowForTesting([] { return (int64)1700000000; });
	FVeskAlibabaCloudVoiceManage* Manage = FVeskAlibabaCloudVoiceManage::Get();
	EXPECT_FALSE(Manage->IsExpire(1700000010));
	EXPECT_TRUE(Manage->IsExpire(1700000009));
	EXPECT_TRUE(Manage->IsExpire(0));
	// As unsigned, -1 is 4294967295, which makes it a date far ahead instead of one in the past.
	EXPECT_FALSE(Manage->IsExpire(-1));
}

// Runs a local cloud that knows a single key pair and directs both token and synthesis requests to
// it.
class SpeechToken : public FVoiceTest
{
protected:
	void SetUp() override
	{
		FVoiceTest::SetUp();
		// If the cloud does not start, this assert keeps the test body from running against an
		// address that was never set.
		ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {"access_keys": {"AKID": "TOPSECRET"}}}})")) << Cloud.Error();
		setenv("VESK_NLS_TOKEN_URL", Cloud.Url("speech", "/token").c_str(), 1);
		setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
	}
	void TearDown() override
	{
		// Environment variables belong to the whole process, so later tests would still be sent to
		// this cloud's address.
		unsetenv("VESK_NLS_TOKEN_URL");
		unsetenv("VESK_NLS_REST_URL");
		FVoiceTest::TearDown();
	}
	LocalCloud::FLocalCloudProcess Cloud;
};

TEST_F(SpeechToken, AnEmptyOrExpiringTokenIsRenewedAndItsExpirySaved)
{
	FVeskLogCapture Log;
	FVeskAlibabaCloudVoiceManage* Manage = FVeskAlibabaCloudVoiceManage::Get();
	FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
	User.ID = TEXT("AKID");
	User.Secret = TEXT("TOPSECRET");
	// Far in the future, so that only the empty token can be the reason for the first exchange.
	User.ExpireTime = 2000000000;
	ASSERT_TRUE(Manage->EnsureToken());
	EXPECT_FALSE(User.Token.IsEmpty());
	EXPECT_GT(User.ExpireTime, (int32)std::time(nullptr));
	EXPECT_NE(ConfigText().find("ExpireTime=" + std::to_string(User.ExpireTime)), std::string::npos);
	const FString First = User.Token;

	// Still valid: nothing asked.
	ASSERT_TRUE(Manage->EnsureToken());
	// Two successful calls but one request: a valid token is reused.
	EXPECT_EQ(Cloud.Records("speech").size(), 1u);

	// Nine seconds left: renewed.
	FVeskAlibabaCloudVoiceManage::SetNowForTesting([&User] { return (int64)User.ExpireTime - 9; });
	ASSERT_TRUE(Manage->EnsureToken());
	// User is a reference to the shared settings, so it shows the renewed token without being
	// fetched again.
	EXPECT_NE(User.Token, First);
	EXPECT_EQ(Cloud.Records("speech").size(), 2u);
	// Runs what is still queued for the game thread before the log is searched.
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	EXPECT_TRUE(Log.Contains(TEXT("the token will be expired, please generate new token by AccessKey-ID and AccessKey-Secret.")));
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_FALSE(Line.Message.Contains(TEXT("TOPSECRET")));
		EXPECT_FALSE(Line.Message.Contains(User.Token));
	}
	// The key pair went in the body, never in the address.
	for (const nlohmann::json& Record : Cloud.Records("speech"))
	{
		EXPECT_EQ(Record["query"].get<std::string>().find("TOPSECRET"), std::string::npos);
	}
}

TEST_F(SpeechToken, ARefusedExchangeKeepsTheOldTokenAndStopsTheSynthesis)
{
	FVeskLogCapture Log;
	FVeskAlibabaCloudVoiceManage* Manage = FVeskAlibabaCloudVoiceManage::Get();
	FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
	User.ID = TEXT("AKID");
	User.Secret = TEXT("WRONG");
	User.Token = TEXT("old");
	// Expired from the start, so the existing token does not prevent an exchange. The wrong secret
	// then makes that exchange fail.
	User.ExpireTime = 0;
	bool bCalled = false;
	Manage->VeskSpeechSynthesizer(FNlsInfo(), FNlsNativeCallbackDelegate::CreateLambda([&bCalled](const FNlsEvent&) { bCalled = true; }), TEXT("hello"), FString());
	// Waits for outstanding work, without which a false bCalled would prove nothing. The lambda
	// also refers to that local variable.
	Drain();
	EXPECT_FALSE(bCalled);
	EXPECT_EQ(User.Token, TEXT("old"));
	EXPECT_EQ(User.ExpireTime, 0);
	EXPECT_TRUE(Log.Contains(TEXT("Failed error code:-2")));
	EXPECT_TRUE(Log.Contains(TEXT("The key or account ID is incorrect.")));
	// Only the token exchange was asked; no synthesis went out.
	const nlohmann::json Records = Cloud.Records("speech");
	// An assert, because the next line reads the first record.
	ASSERT_EQ(Records.size(), 1u);
	EXPECT_EQ(Records[0]["path"], "/token");
}
