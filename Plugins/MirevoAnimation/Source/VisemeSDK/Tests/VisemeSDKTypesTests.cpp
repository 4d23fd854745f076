// The vendor module's types: enumerations and their wire texts, input
// defaults, the stream buffer, the settings from the game config, and the
// start-up raise of the HTTP flush limits.
#include "VisemeSDKModule.h"
#include "VisemeSDKSettings.h"
#include "VisemeSDKTypes.h"
#include "VisemeSDKVoices.h"

#include "CoreGlobals.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "VeskATLFlushLimitCases.h"
#include "VisemeSDKTestSupport.h"

#include <gtest/gtest.h>

using VisemeSDKTest::Utf8;

TEST(VisemeSDKTypes, EnumerationsAndTheirWireTexts)
{
	// Listed in the order of the enumeration, since the loop turns each index into a value.
	// Inserting an enumerator shifts every text after it.
	const char* Emotions[] = {"angry", "calm", "curious", "disgust", "doubt", "dreamy", "embarrassment", "fear", "flirt", "happy", "playful",
		"positive", "resentment", "shame", "sorrow", "strict", "supplication", "surprise", "wrath"};
	ASSERT_EQ(StaticEnum<EExplicitEmotion>()->NumEnums(), 20); // 19 and the _MAX entry
	for (int32 i = 0; i < 19; ++i)
	{
		EXPECT_EQ(Utf8(VisemeSDKText::EmotionText(EExplicitEmotion(i))), Emotions[i]);
	}
	// 19 is the _MAX entry and 200 lies outside the enumeration; both give empty text, not a
	// neighbour's.
	EXPECT_EQ(Utf8(VisemeSDKText::EmotionText(EExplicitEmotion(19))), "");
	EXPECT_EQ(Utf8(VisemeSDKText::EmotionText(EExplicitEmotion(200))), "");

	// Not quite alphabetical: the Spanish codes follow the Japanese one. The place in this list is
	// the enumerator's value, so sorting it would break the match.
	const char* Languages[] = {"de_DE", "en_AU", "en_CA", "en_GB", "en_IN", "en_US", "fr_CA", "fr_FR", "it_IT", "ja_JP", "es_ES", "es_MX", "ko_KR",
		"pt_BR"};
	for (int32 i = 0; i < 14; ++i)
	{
		EXPECT_EQ(Utf8(VisemeSDKText::LanguageCode(EChatLanguage(i))), Languages[i]);
	}
	// An unknown language gives an underscore, where an unknown emotion gives empty text.
	EXPECT_EQ(Utf8(VisemeSDKText::LanguageCode(EChatLanguage(99))), "_");
	EXPECT_EQ(Utf8(VisemeSDKText::LanguageCode(EChatLanguage(14))), "_"); // the reflection's _MAX entry

	EXPECT_EQ(int(EComboMode::ETTS_ATL), 1);
	EXPECT_EQ(Utf8(UEnum::GetValueAsString(EComboMode::ECHAT_TTS)), "EComboMode::ECHAT_TTS");

	// Voices: value is the place in the list, the odd lower-case regions kept.
	EXPECT_EQ(int(ETTSEngine::TTSEngineAzure), 1);
	EXPECT_EQ(int(ETTSVoiceGoogle::TTSVoiceGoogleafZAStandardA), 0);
	EXPECT_EQ(int(ETTSVoiceGoogle::TTSVoiceGooglebgbgStandardA), 11);
	EXPECT_EQ(int(ETTSVoiceGoogle::TTSVoiceGoogleviVNWavenetC), 241);
	EXPECT_EQ(int(ETTSVoiceAzure::TTSVoiceAzureafZAAdriNeural), 0);
	EXPECT_EQ(int(ETTSVoiceAzure::TTSVoiceAzurezuZAThembaNeural), 251);
	// The last Google voice has value 241, which makes 242 voices, and the _MAX entry brings the
	// count to 243. Azure's last is 251, so 252 voices and 253 entries.
	EXPECT_EQ(StaticEnum<ETTSVoiceGoogle>()->NumEnums(), 243);
	EXPECT_EQ(StaticEnum<ETTSVoiceAzure>()->NumEnums(), 253);
	// Checks a place in the middle as well: a voice added or lost before it would shift the number
	// while the first value stayed right.
	EXPECT_EQ(Utf8(StaticEnum<ETTSVoiceAzure>()->GetNameStringByValue(93)), "TTSVoiceAzureenUSJennyMultilingualNeural");
	for (const char* LowerRegion : {"TTSVoiceGooglecaesStandardA", "TTSVoiceGoogleisisStandardA", "TTSVoiceGooglelvlvStandardA", "TTSVoiceGooglesrrsStandardA"})
	{
		// INDEX_NONE is the answer for a name that does not exist, so correcting the spelling of
		// one of these enumerators would show here.
		EXPECT_NE(StaticEnum<ETTSVoiceGoogle>()->GetValueByNameString(VisemeSDKTest::Wide(LowerRegion)), INDEX_NONE) << LowerRegion;
	}

	// 300 characters are cut to 256; a shorter text comes back whole, as the next check shows.
	EXPECT_EQ(Utf8(VisemeSDKText::BodyExcerpt(FString::ChrN(300, TEXT('x')))).size(), 256u);
	EXPECT_EQ(Utf8(VisemeSDKText::BodyExcerpt(TEXT("short"))), "short");
}

TEST(VisemeSDKTypes, InputDefaults)
{
	const FVisemeSDKATLInput Atl;
	EXPECT_EQ(Atl.Skeleton, nullptr);
	EXPECT_EQ(Atl.Sound, nullptr);
	EXPECT_EQ(Atl.BlendShapeCurveInterpMode, RCIM_Linear);
	EXPECT_EQ(Utf8(Atl.RigVersion), "shapes_2.0");
	EXPECT_EQ(Utf8(Atl.Engine), "latest");
	EXPECT_EQ(Atl.ExplicitEmotion, EExplicitEmotion::ECalm);
	EXPECT_FALSE(Atl.EyeMovementModeMocap || Atl.NeckMovementModeMocap);
	EXPECT_FALSE(Atl.MappingsInfo.IsSetUpForMetahumans());

	// The inputs nested in the combined one must bring the same kind of defaults, so a caller can
	// fill in just the text.
	const FVisemeSDKComboInput Combo;
	EXPECT_EQ(Combo.ComboMode, EComboMode::ECHAT_TTS_ATL);
	EXPECT_EQ(Utf8(Combo.TTSInput.TTSEngine), "latest");
	EXPECT_EQ(Utf8(Combo.TTSInput.VoiceID), "default");
	EXPECT_EQ(Utf8(Combo.TTSInput.TextType), "application/text");
	EXPECT_EQ(Combo.ChatInput.Language, EChatLanguage::CLenUS);
	EXPECT_EQ(Utf8(Combo.ChatInput.Engine), "latest");
	EXPECT_TRUE(Combo.ChatInput.Text.IsEmpty() && Combo.TTSInput.Text.IsEmpty());

	// Registered in the module's package, fields in declaration order.
	EXPECT_EQ(Utf8(FVisemeSDKComboInput::StaticStruct()->GetPathName()), "/Script/VisemeSDK.VisemeSDKComboInput");
	EXPECT_EQ(Utf8(UATLStreamBuffer::StaticClass()->GetPathName()), "/Script/VisemeSDK.ATLStreamBuffer");
	// The path leaves out the C++ prefix letter. For the settings it is also the section name in
	// the config file, so renaming the class or its package would orphan configured values.
	EXPECT_EQ(Utf8(UVisemeSDKSettings::StaticClass()->GetPathName()), "/Script/VisemeSDK.VisemeSDKSettings");
}

namespace
{
	// Counts how often the delegate fires. A dynamic delegate can bind only to a reflected method
	// of a UObject, so a plain lambda would not do.
	UCLASS()
	class UVisemeSDKFilledListener : public UObject
	{
		VESK_CLASS(UVisemeSDKFilledListener, UObject)
	public:
		UFUNCTION() void OnFilled() { ++Calls; }
		int32 Calls = 0;
	};
}

IMPLEMENT_VESK_CLASS(UVisemeSDKFilledListener, "/Script/VisemeSDKTests")
{
	VESK_FUNCTION(OnFilled);
}

TEST(VisemeSDKTypes, StreamBufferRaisesFilledOnTheFirstChunkAfterEachClear)
{
	UATLStreamBuffer* Buffer = NewObject<UATLStreamBuffer>();
	// The collector does not see local pointers, so buffer and listener are rooted for the
	// collection in the middle of the test and released at the end.
	Buffer->AddToRoot();
	UVisemeSDKFilledListener* Listener = NewObject<UVisemeSDKFilledListener>();
	Listener->AddToRoot();
	Buffer->OnFilled.AddDynamic(Listener, &UVisemeSDKFilledListener::OnFilled);
	// Not rooted: once added, it survives the collection only through the buffer's own references.
	UAnimSequence* Sequence = NewObject<UAnimSequence>();

	EXPECT_EQ(Buffer->GetChunk(0), nullptr);
	Buffer->AddChunk(nullptr); // a chunk without animation counts
	EXPECT_EQ(Listener->Calls, 1);
	Buffer->AddChunk(Sequence);
	Buffer->AddChunk(Sequence);
	EXPECT_EQ(Listener->Calls, 1);
	EXPECT_EQ(Buffer->Buffer.Num(), 3);
	// Null here is the stored first chunk, which holds no animation, and not an index out of
	// range.
	EXPECT_EQ(Buffer->GetChunk(0), nullptr);
	EXPECT_EQ(Buffer->GetChunk(1), Sequence);
	// With three chunks the valid indexes are 0 to 2. One below and one above give null, so a
	// caller may ask for a chunk that has not arrived.
	EXPECT_EQ(Buffer->GetChunk(-1), nullptr);
	EXPECT_EQ(Buffer->GetChunk(3), nullptr);
	// The buffer keeps its sequences alive.
	CollectGarbage();
	EXPECT_TRUE(IsValid(Buffer->GetChunk(1)));

	Buffer->ExpectedLength = 2.5f;
	// Set to a value of its own to show that clearing empties the chunks but leaves the expected
	// length alone.
	Buffer->ClearChunks();
	EXPECT_EQ(Buffer->Buffer.Num(), 0);
	EXPECT_EQ(Buffer->ExpectedLength, 2.5f);
	EXPECT_EQ(Buffer->ExpectedChunkCount, 1);
	Buffer->AddChunk(Sequence);
	// After the clear the next chunk counts as the first again, which takes the calls from 1 to 2.
	EXPECT_EQ(Listener->Calls, 2);

	Buffer->RemoveFromRoot();
	Listener->RemoveFromRoot();
	CollectGarbage();
}

TEST(VisemeSDKSettings, ReadFromTheGameConfig)
{
	// Has to come first: it moves the project folder to a temporary one, and the config file name
	// asked for below is built from that folder.
	VisemeSDKTest::FTempProject Project;
	UVisemeSDKSettings* Settings = GetMutableDefault<UVisemeSDKSettings>();
	// The compiled-in values: the local cloud's vendor service, 60 s each.
	const FString File = Settings->GetDefaultConfigFilename();
	EXPECT_TRUE(File.EndsWith(TEXT("Config/DefaultGame.ini")));
	UVisemeSDKSettings* Fresh = NewObject<UVisemeSDKSettings>();
	EXPECT_EQ(Utf8(UVisemeSDKSettings::DefaultAPIURL()), "http://127.0.0.1:18240/");
	EXPECT_EQ(Fresh->ATLRequestTimeoutSeconds, 60.f);

	// The speech timeout is absent from the file, to show that a missing key keeps its value of
	// 60.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[/Script/VisemeSDK.VisemeSDKSettings]\r\nAPIURL=https://vendor.example/api\r\nAPIToken=configured\r\n"
												  "ATLRequestTimeoutSeconds=12.5\r\nChatRequestTimeoutSeconds=-1\r\n"),
		*File));
	// Drops any copy of the file that the config cache holds, so that LoadConfig reads what was
	// just written.
	GConfig->UnloadFile(File);
	Settings->LoadConfig();
	EXPECT_EQ(Utf8(Settings->APIURL), "https://vendor.example/api");
	EXPECT_EQ(Utf8(Settings->APIToken), "configured");
	EXPECT_EQ(Settings->ATLRequestTimeoutSeconds, 12.5f);
	EXPECT_EQ(Settings->ChatRequestTimeoutSeconds, -1.f); // used as configured
	EXPECT_EQ(Settings->TTSRequestTimeoutSeconds, 60.f);
	EXPECT_TRUE(Settings->GetPluginVersion().IsEmpty());
	// Undoes the test for the rest of the process: the cached file leaves the config system, and
	// the shared default object gets its address, token and timeouts back.
	GConfig->UnloadFile(File);
	Settings->APIURL = UVisemeSDKSettings::DefaultAPIURL();
	Settings->APIToken.Empty();
	Settings->ATLRequestTimeoutSeconds = Settings->ChatRequestTimeoutSeconds = 60.f;
}

TEST(VisemeSDKSettings, AddressRules)
{
	const struct
	{
		const TCHAR* URL;
		bool bAllowed;
	} Cases[] = {
		{TEXT("https://vendor.example/"), true},
		{TEXT("HTTPS://vendor.example"), true},
		{TEXT("http://127.0.0.1:18240/"), true},
		{TEXT("http://127.10.0.3"), true},
		{TEXT("http://localhost:80/x"), true},
		{TEXT("http://[::1]:9/"), true},
		{TEXT("http://vendor.example/"), false},
		{TEXT("http://127.0.0.1.evil.example/"), false},
		{TEXT("http://127.0.0.1@evil.example/"), false},
		{TEXT("http://128.0.0.1/"), false},
		{TEXT("http://127.0.0.256/"), false},
		{TEXT("ftp://127.0.0.1/"), false},
		{TEXT("https://"), false},
		{TEXT(""), false},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(UVisemeSDKSettings::IsAllowedAPIURL(Case.URL), Case.bAllowed) << Utf8(Case.URL);
	}
	// Both forms of the base, with and without a closing slash, must give the same address with a
	// single slash at the joint.
	EXPECT_EQ(Utf8(UVisemeSDKSettings::JoinURL(TEXT("https://a.example/api"), TEXT("dh/api/v1/chat"))), "https://a.example/api/dh/api/v1/chat");
	EXPECT_EQ(Utf8(UVisemeSDKSettings::JoinURL(TEXT("https://a.example/api/"), TEXT("dh/api/v1/chat"))), "https://a.example/api/dh/api/v1/chat");
	// A closing backslash also counts as a separator, so no slash is added after it.
	EXPECT_EQ(Utf8(UVisemeSDKSettings::JoinURL(TEXT("c:\\x\\"), TEXT("p"))), "c:\\x\\p");
	// An empty base adds nothing in front, not even a slash.
	EXPECT_EQ(Utf8(UVisemeSDKSettings::JoinURL(TEXT(""), TEXT("dh/api/v1/tts"))), "dh/api/v1/tts");
}

TEST(VisemeSDKModule, StartUpRaisesTheFlushLimits)
{
	const FString EngineIni = GEngineIni;
	// Each row has the two configured texts, null where the key is absent, then the two limits
	// expected after start-up. The limits are raised separately: 60 becomes 120 while 500 stays.
	// Zero is left at zero although it is below the minimum.
	const VeskATLFlushLimits::FCase Cases[] = {
		{nullptr, nullptr, 120, 240},
		{TEXT("300"), TEXT("600"), 300, 600},
		{TEXT("0"), TEXT("0"), 0, 0},
		{TEXT("60"), TEXT("500"), 120, 500},
	};
	for (const VeskATLFlushLimits::FCase& Case : Cases)
	{
		// Sets up the row's configuration before the module starts, because StartupModule reads
		// the limits at that moment.
		VeskATLFlushLimits::Prepare(Case, EngineIni);
		FVisemeSDKModule().StartupModule();
		VeskATLFlushLimits::ExpectManagerLimits(Case);
	}
	// The HTTP manager belongs to the whole process and the last row leaves it at 120 and 500, so
	// later tests get 120 and 240 back.
	FHttpModule::Get().GetHttpManager().SetFlushTimeLimits(120, 240);
}
