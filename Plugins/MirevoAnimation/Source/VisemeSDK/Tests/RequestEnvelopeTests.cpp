// The vendor request envelope byte for byte for every kind of request and
// combined mode, and the stream scanner over a recorded stream cut anywhere.
#include "VisemeSDKRequestsManager.h"
#include "VisemeSDKStreamScanner.h"

#include "VisemeSDKTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

using VisemeSDKTest::Utf8;
using VisemeSDKTest::Wide;
using Json = nlohmann::ordered_json;

namespace
{
	// The engine's pretty layout written independently: CR LF, one tab per
	// level, a space after each colon, an object value on its own line, an
	// array value on the key's line.
	void Pretty(const Json& Value, int Depth, std::string& Out)
	{
		const auto Tabs = [&Out](int Count) { Out.append(size_t(Count), '\t'); };
		if (Value.is_object())
		{
			Out += "{";
			bool bFirst = true;
			for (const auto& [Key, Member] : Value.items())
			{
				// The separator goes before a member and not after it, so the last one has no
				// trailing comma.
				Out += bFirst ? "\r\n" : ",\r\n";
				bFirst = false;
				Tabs(Depth + 1);
				// Dumping the key as a JSON string gives it its quotes and escapes.
				Out += Json(Key).dump() + ":";
				// An object value opens on the next line at the key's own indent, so the root
				// starts with {, CR LF, tab, "data":, CR LF, tab, {.
				if (Member.is_object())
				{
					Out += "\r\n";
					Tabs(Depth + 1);
				}
				else
				{
					Out += " ";
				}
				Pretty(Member, Depth + 1, Out);
			}
			// The line break is written for an empty object too. The attributes object sits at
			// depth 2, so an empty one comes out as {, CR LF, two tabs, }.
			Out += "\r\n";
			Tabs(Depth);
			Out += "}";
		}
		else if (Value.is_array())
		{
			Out += "[";
			bool bFirst = true;
			for (const Json& Element : Value)
			{
				Out += bFirst ? "\r\n" : ",\r\n";
				bFirst = false;
				Tabs(Depth + 1);
				// Array elements start on their own line whatever their type, so the object rule
				// for keys does not apply here.
				Pretty(Element, Depth + 1, Out);
			}
			Out += "\r\n";
			Tabs(Depth);
			Out += "]";
		}
		else
		{
			// dump() writes the shortest number that reads back the same, which can differ from
			// "%.17g". Doubles where that matters have to be put in as text by the caller.
			Out += Value.dump();
		}
	}

	// The default arguments describe a request built from a default input, so the matching case
	// below can call this without any.
	Json AtlObject(const char* RigType = "custom", const char* Emotion = "calm", const char* Eye = "none", const char* Neck = "none")
	{
		return Json{{"platform", "unreal"}, {"rigVersion", "shapes_2.0"}, {"rigType", RigType}, {"engine", "latest"}, {"answerFormat", "json-anim"},
			{"explicitEmotion", Emotion}, {"eyeMovementParameters", {{"eyeMovementMode", Eye}}}, {"neckMovementParameters", {{"neckMovementMode", Neck}}}};
	}

	// The envelope with the id replaced by a fixed mark: ids are random, and checked apart.
	std::string Envelope(const std::string& Type, const Json& Attributes, const Json& MetaTail)
	{
		// The JSON type keeps insertion order, so the order of these assignments is the byte order
		// being tested.
		Json Root;
		Root["data"] = Json{{"id", "ID"}, {"type", Type}, {"attributes", Attributes}};
		Json Meta{{"platform", "unreal"}, {"platform_version", "5.1"}, {"editor", false}, {"plugin_version", ""}, {"OS", "Windows"}, {"local", "zh-CN"}};
		// Keys that are new to Meta are appended, so the tail follows the fixed entries in the
		// order the caller wrote it.
		for (const auto& [Key, Value] : MetaTail.items())
		{
			Meta[Key] = Value;
		}
		Root["meta"] = Meta;
		std::string Out;
		Pretty(Root, 0, Out);
		return Out;
	}

	// Checks the form of the id, 32 upper-case hex digits, and then swaps it for the mark that
	// Envelope uses, so the rest can be compared as a whole.
	std::string WithoutId(const FString& Text)
	{
		std::string Out = Utf8(Text);
		const std::string Mark = "\"id\": \"";
		const size_t At = Out.find(Mark);
		EXPECT_NE(At, std::string::npos);
		// EXPECT_NE does not leave the function, and npos plus the mark's length would wrap round
		// to a small offset.
		if (At == std::string::npos)
		{
			return Out;
		}
		const std::string Id = Out.substr(At + Mark.size(), 32);
		EXPECT_EQ(Id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << Id;
		// The closing quote right after the 32 digits shows that the id is not longer than that.
		EXPECT_EQ(Out.substr(At + Mark.size() + 32, 1), "\"");
		return Out.replace(At + Mark.size(), 32, "ID");
	}

	class VisemeSDKEnvelope : public ::testing::Test
	{
	protected:
		// The statistics are static and go into the envelope's meta, so values left by another
		// test would change the bytes expected here.
		void SetUp() override { FVisemeSDKRequestsManager::GetStats() = FVisemeSDKRequestStats(); }
		void TearDown() override { FVisemeSDKRequestsManager::GetStats() = FVisemeSDKRequestStats(); }
		FVisemeSDKRequestsManager Manager;
	};
}

TEST_F(VisemeSDKEnvelope, EveryKindAndModeByteForByte)
{
	// The meta tail when no request came before. Size and latency are JSON strings while the audio
	// length is a number.
	const Json FreshMeta{{"prev_type", ""}, {"prev_size", "0"}, {"latency", "0.0"}, {"prev_combo_atl", false}, {"prev_combo_chat", false},
		{"prev_combo_tts", false}, {"prev_audio_length", 0}};

	FVisemeSDKChatInput ChatInput;
	ChatInput.Text = TEXT("Guten Tag");
	ChatInput.Language = EChatLanguage::CLdeDE;
	const TArray<FString> History = {TEXT("hello"), TEXT("Guten Tag")};
	FVisemeSDKChatRequest Chat(ChatInput, 12345, History);
	// The chat object has no field for the input's own text: "Guten Tag" reaches the service as
	// the last history entry.
	const Json ChatObject{{"engine", "latest"}, {"chatID", 12345}, {"languageCode", "de_DE"}, {"history", {"hello", "Guten Tag"}}};

	FVisemeSDKTTSInput TTSInput;
	// The quotes and the line break have to be escaped by the writer.
	TTSInput.Text = TEXT("say \"this\"\n");
	FVisemeSDKTTSRequest TTS(TTSInput);
	const Json TTSObject{{"ttsEngine", "latest"}, {"voiceID", "default"}, {"text", "say \"this\"\n"}, {"textType", "application/text"}};

	FVisemeSDKATLInput AtlInput;
	// These three settings account for the arguments of AtlMetahuman below: emotion
	// "embarrassment", eye mode "mocap" and rig type "metahuman" in place of "custom".
	AtlInput.ExplicitEmotion = EExplicitEmotion::EEmbarrassment;
	AtlInput.EyeMovementModeMocap = true;
	AtlInput.MappingsInfo = FATLMappingsInfo(nullptr, nullptr, true);
	FVisemeSDKATLRequest Atl(AtlInput);

	const FVisemeSDKChatRequest FreshChat(FVisemeSDKChatInput(), -1, {TEXT("hi")});
	struct FCase
	{
		const char* Name;
		FVisemeSDKRequestBase* Part;
		std::string Want;
	};
	// One input is reused with a changed mode, so the combined cases hold only if a request keeps
	// the input as it was when built. The first request sets no mode, which makes chat, speech and
	// lip-sync the default.
	FVisemeSDKComboInput ComboInput;
	ComboInput.ChatInput = ChatInput;
	ComboInput.TTSInput = TTSInput;
	ComboInput.ATLInput = AtlInput;
	FVisemeSDKComboRequest ComboAll(ComboInput, 12345, History);
	ComboInput.ComboMode = EComboMode::ETTS_ATL;
	FVisemeSDKComboRequest ComboTtsAtl(ComboInput, 12345, History);
	ComboInput.ComboMode = EComboMode::ECHAT_TTS;
	FVisemeSDKComboRequest ComboChatTts(ComboInput, 12345, History);
	// FCase::Part points to a mutable request, so the const FreshChat needs a copy.
	FVisemeSDKChatRequest DefaultChat = FreshChat;
	const Json AtlMetahuman = AtlObject("metahuman", "embarrassment", "mocap", "none");
	FCase Cases[] = {
		{"lip-sync", &Atl, Envelope("audioToLipSync", {{"atl", AtlMetahuman}}, FreshMeta)},
		{"default lip-sync input", new FVisemeSDKATLRequest(), Envelope("audioToLipSync", {{"atl", AtlObject()}}, FreshMeta)},
		{"chat", &Chat, Envelope("chat", {{"chat", ChatObject}}, FreshMeta)},
		{"default chat", &DefaultChat,
			Envelope("chat", {{"chat", {{"engine", "latest"}, {"chatID", -1}, {"languageCode", "en_US"}, {"history", {"hi"}}}}}, FreshMeta)},
		{"speech", &TTS, Envelope("textToSpeech", {{"tts", TTSObject}}, FreshMeta)},
		{"combo chat, speech, lip-sync", &ComboAll, Envelope("combo", {{"chat", ChatObject}, {"tts", TTSObject}, {"atl", AtlMetahuman}}, FreshMeta)},
		{"combo speech, lip-sync", &ComboTtsAtl, Envelope("combo", {{"tts", TTSObject}, {"atl", AtlMetahuman}}, FreshMeta)},
		{"combo chat, speech", &ComboChatTts, Envelope("combo", {{"chat", ChatObject}, {"tts", TTSObject}}, FreshMeta)},
	};
	for (const FCase& Case : Cases)
	{
		// The part is passed through its base type, so the type name and the attributes must come
		// from the object itself.
		EXPECT_EQ(WithoutId(Manager.MakeRequestJson(*Case.Part)), Case.Want) << Case.Name;
	}
	// The one request made with new sits at index 1. A row added before it has to move this index
	// too, or a stack object would be deleted.
	delete Cases[1].Part;

	// Each envelope draws its own id.
	EXPECT_NE(Utf8(Manager.MakeRequestJson(Chat)), Utf8(Manager.MakeRequestJson(Chat)));

	// A mode that is none of the three adds nothing; the envelope still goes out.
	ComboInput.ComboMode = EComboMode(7);
	// Nothing is added for the unknown mode, so the expected attributes are an empty object and
	// the type stays "combo".
	FVisemeSDKComboRequest Unknown(ComboInput, 1, History);
	EXPECT_EQ(WithoutId(Manager.MakeRequestJson(Unknown)), Envelope("combo", Json::object(), FreshMeta));
}

TEST_F(VisemeSDKEnvelope, MetaCarriesThePreviousRequest)
{
	// A reference to the shared record itself, so what is set here goes straight into the next
	// envelope.
	FVisemeSDKRequestStats& Stats = FVisemeSDKRequestsManager::GetStats();
	Stats.PrevType = TEXT("chat");
	Stats.PrevSize = 40;
	Stats.PrevLatency = 1.25;
	Stats.bPrevComboATL = true;
	Stats.bPrevComboChat = false;
	Stats.bPrevComboTTS = true;
	// 1.1f widened to double is not 1.1, which makes the digits of the written number visible.
	FVisemeSDKRequestsManager::SetPrevAudioLength(double(1.1f));
	FVisemeSDKTTSRequest TTS;
	// The audio length is left out here because dump() would shorten it. It is added below as
	// text, before the line break that closes meta.
	const Json Meta{{"prev_type", "chat"}, {"prev_size", "40"}, {"latency", "1.25"}, {"prev_combo_atl", true}, {"prev_combo_chat", false},
		{"prev_combo_tts", true}};
	std::string Want = Envelope("textToSpeech",
		{{"tts", {{"ttsEngine", "latest"}, {"voiceID", "default"}, {"text", ""}, {"textType", "application/text"}}}}, Meta);
	// The number as the writer writes a double: "%.17g".
	Want.insert(Want.rfind("\r\n\t}"), ",\r\n\t\t\"prev_audio_length\": 1.1000000238418579");
	EXPECT_EQ(WithoutId(Manager.MakeRequestJson(TTS)), Want);

	// One unit, seconds, saturating.
	const struct
	{
		// Negative and NaN lengths become 0, and so does infinity, which is not treated as a large
		// number. A finite length stops at 86400, the seconds of a day.
		double In;
		double Out;
	} Lengths[] = {{2.5, 2.5}, {-3.0, 0.0}, {1e300, 86400.0}, {std::nan(""), 0.0}, {INFINITY, 0.0}};
	for (const auto& Length : Lengths)
	{
		FVisemeSDKRequestsManager::SetPrevAudioLength(Length.In);
		EXPECT_EQ(Stats.PrevAudioLength, Length.Out) << Length.In;
	}
}

namespace
{
	// Three chunks the way the service writes them, with the hard cases inside:
	// braces and escaped quotes in strings, nesting deeper than four levels.
	const std::string ChunkA = R"({"version":"1.0","platform":"unreal","fps":30,"blendShapesNames":["a"],"frames":[{"timesec":0,"blendshapes":[1]}]})";
	// The string ends in an escaped backslash, so the quote after it does close the string. A
	// scanner that looked at just the one character before a quote would run on past the end.
	const std::string ChunkB = R"({"version":"1.0","note":"a } and a { and \"}\" \\","platform":"unreal","fps":30,"blendShapesNames":["a"],"frames":[{"blendshapes":[2]}]})";
	// Nine levels deep, arrays included, with a closing brace inside a string at the innermost
	// one.
	const std::string ChunkC = R"({"deep":{"a":{"b":{"c":{"d":{"e":[[{"f":"}"}]]}}}}},"version":"1.0","platform":"unreal","fps":30,"blendShapesNames":["a"],"frames":[{"blendshapes":[3]}]})";

	TArray<uint8> Bytes(const std::string& Text) { return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), int32(Text.size())); }

	// Feeds the stream as it grows, cut at the given points.
	std::vector<std::string> ScanCut(const std::string& Stream, const std::vector<size_t>& Cuts, FString& OutFinish)
	{
		FVisemeSDKStreamScanner Scanner;
		std::vector<std::string> Chunks;
		for (size_t Cut : Cuts)
		{
			// Scan gets all bytes received so far and not just the new ones, so the scanner has to
			// remember where it stopped or chunks would be reported twice. Cuts have to be in
			// rising order for this to look like a growing stream.
			Scanner.Scan(Bytes(Stream.substr(0, Cut)), [&Chunks](const FString& Chunk) { Chunks.push_back(Utf8(Chunk)); });
		}
		Scanner.Scan(Bytes(Stream), [&Chunks](const FString& Chunk) { Chunks.push_back(Utf8(Chunk)); });
		// Finish tells how the stream ended: an empty text for whole chunks, otherwise the reason.
		OutFinish = Scanner.Finish();
		return Chunks;
	}
}

TEST(VisemeSDKStreamScanner, ChunksWhereverTheNetworkCutsTheStream)
{
	const std::vector<std::string> Want = {ChunkA, ChunkB, ChunkC};
	for (const std::string& Separator : {std::string(), std::string("\r\n"), std::string(" \t\n ")})
	{
		// ChunkB and ChunkC touch in all three rounds, so a chunk has to end by its own closing
		// brace and not by a separator.
		const std::string Stream = Separator + ChunkA + Separator + ChunkB + ChunkC + Separator;
		// Cut 0 makes the first scan see no bytes. A cut at the full size hands over the same
		// stream twice, and the second time must add nothing.
		for (size_t Cut = 0; Cut <= Stream.size(); ++Cut)
		{
			FString Finish;
			EXPECT_EQ(ScanCut(Stream, {Cut}, Finish), Want) << "cut at " << Cut << " with separator '" << Separator << "'";
			EXPECT_TRUE(Finish.IsEmpty()) << Utf8(Finish);
		}
		// Every byte on its own.
		std::vector<size_t> EveryByte;
		for (size_t Cut = 1; Cut <= Stream.size(); ++Cut)
		{
			EveryByte.push_back(Cut);
		}
		FString Finish;
		EXPECT_EQ(ScanCut(Stream, EveryByte, Finish), Want);
	}
}

TEST(VisemeSDKStreamScanner, WhatIsNoStreamOfChunks)
{
	const struct
	{
		const char* Name;
		std::string Stream;
		// Chunks delivered before the failure still count: a stream cut inside ChunkB has already
		// given ChunkA.
		size_t Chunks;
		const char* Failure; // start of Finish()
	} Cases[] = {
		{"empty", "", 0, "The stream ended without a chunk"},
		{"whitespace only", " \r\n", 0, "The stream ended without a chunk"},
		{"cut inside the last chunk", ChunkA + ChunkB.substr(0, 20), 1, "The stream ended inside a chunk"},
		{"cut inside a string", ChunkA + R"({"a":"}})", 1, "The stream ended inside a chunk"},
		{"stray text between chunks", ChunkA + ",\n" + ChunkB, 1, "Unexpected byte 0x2C"},
		{"an array around the chunks", "[" + ChunkA + "]", 0, "Unexpected byte 0x5B"},
		{"too deep", std::string(300, '{') + std::string(300, '}'), 0, "A chunk of the stream nests deeper than 256 levels"},
	};
	for (const auto& Case : Cases)
	{
		FString Finish;
		// The cut falls in the middle, so the failure must survive a second scan. In "too deep"
		// that is byte 300 of 600, right after the last opening brace.
		const std::vector<std::string> Chunks = ScanCut(Case.Stream, {Case.Stream.size() / 2}, Finish);
		EXPECT_EQ(Chunks.size(), Case.Chunks) << Case.Name;
		// rfind with position 0 is a starts-with test. The bytes named in the messages are the
		// comma, 0x2C, and the opening bracket, 0x5B.
		EXPECT_EQ(Utf8(Finish).rfind(Case.Failure, 0), 0u) << Case.Name << ": " << Utf8(Finish);
	}
}
