// The whole road in one run: the local cloud, the staged client driven by
// ZARUDriver in a fresh copy of its folder, and the real local server the
// chat screen starts. A session logs in, asks a "/Chat:" question with
// speaking on, asks by voice, asks for pictures, and closes the screen; what
// the user would see and what lands on disk is checked afterwards.
#include "FacePlot.h"
#include "LocalCloudProcess.h"
#include "ZARUDriverRun.h"

#include <httplib.h>
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace
{
	std::string ReadFile(const std::string& Path) { return ZARUDriverTest::ReadFile(Path); }

	size_t CountRecords(const Json& Records, const std::string& Path)
	{
		return (size_t)std::count_if(Records.begin(), Records.end(), [&](const Json& Record) { return Record.value("path", std::string()) == Path; });
	}

	// The chat lines of every slot file but the slot list.
	std::vector<Json> SlotLines(const Json& SlotFiles)
	{
		std::vector<Json> Lines;
		for (const Json& File : SlotFiles)
		{
			const std::string Path = File.get<std::string>();
			if (fs::path(Path).filename() == "SlotList.sav")
			{
				continue;
			}
			const Json Slot = Json::parse(ReadFile(Path), nullptr, false);
			if (Slot.is_object() && Slot.contains("Properties") && Slot["Properties"].contains("ChatDatas"))
			{
				for (const Json& Line : Slot["Properties"]["ChatDatas"])
				{
					Lines.push_back(Line);
				}
			}
		}
		return Lines;
	}

	bool HasLine(const std::vector<Json>& Lines, int ID, const std::string& Content)
	{
		return std::any_of(Lines.begin(), Lines.end(), [&](const Json& Line) { return Line.value("ID", 0) == ID && Line.value("InContent", std::string()) == Content; });
	}
}

TEST(ChatRoad, LoginStreamedSpokenAnswerVoiceQuestionPicturesAndCloseEndTheServerCleanly)
{
	LocalCloud::FLocalCloudProcess Cloud;
	// Pieces of a streamed answer a little apart, so the screen shows it grow.
	ASSERT_TRUE(Cloud.Start(ZARUDriverTest::SessionCloudConfig(std::string(VESK_REPO_DIR) + "/Tools/LocalCloud/Users.json", 60))) << Cloud.Error();

	ZARUDriverTest::FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	Run.PointAtAccountServer(Cloud.Port("account"));
	Run.UseCloudServices(Cloud.Port("speech"), Cloud.Port("gateway"), Cloud.Port("lipsync"));

	// The voice question: the WAV the build spoke with the machine's voice.
	const std::string Microphone = std::string(VESK_BUILD_DIR) + "/Demo/VoiceQuestion.wav";
	const std::string Said = ReadFile(std::string(VESK_BUILD_DIR) + "/Demo/VoiceQuestion.txt");
	ASSERT_FALSE(Said.empty());
	ASSERT_TRUE(Cloud.ClearRecords());

	const std::string Script =
		"login demo vesk-demo-2026\n"
		"wait-screen UI_ChatMain\n"
		"wait-ready 120\n"
		"speaking on\n"
		"ask /Chat: Hello, who are you?\n"
		"wait-answer 300\n"
		"ask /Chat Context: What did I just ask you?\n"
		"wait-answer 300\n"
		"voice \"" + Microphone + "\" 120\n"
		"wait-answer 300\n"
		"ask /Image: A red bicycle by the sea\n"
		"wait-answer 120\n"
		"close 60\n"
		"quit\n";
	const ZARUDriverTest::FDriverResult Result = Run.Run(Script);
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	const Json& Report = Result.Report;
	ASSERT_TRUE(Report.is_object()) << Result.Out;
	const std::string Context = Result.Out + "\n" + Report.dump(1);

	// Login with the demo account.
	EXPECT_TRUE(Report["login"]["succeeded"].get<bool>()) << Context;
	EXPECT_EQ(Report["login"]["account"], "demo");
	EXPECT_EQ(Result.Out.find("vesk-demo-2026"), std::string::npos);

	// The "/Chat:" answer streamed in more than one piece, shown as it grew.
	const Json& Questions = Report["questions"];
	ASSERT_EQ(Questions.size(), 4u) << Context;
	const Json& Chat = Questions[0];
	EXPECT_EQ(Chat["command"], "/Chat:");
	EXPECT_GT(Chat["pieces"].size(), 1u) << Context;
	std::string Joined;
	for (const Json& Piece : Chat["pieces"])
	{
		Joined += Piece.get<std::string>();
	}
	EXPECT_EQ(Joined, Chat["answer"].get<std::string>());
	EXPECT_NE(Chat["answer"].get<std::string>().find("Hello, who are you?"), std::string::npos) << Context;
	EXPECT_NE(Result.Out.find("streaming: "), std::string::npos);

	// The context question is answered from the conversation that went with it.
	const Json& Followup = Questions[1];
	EXPECT_EQ(Followup["command"], "/Chat Context:");
	EXPECT_NE(Followup["answer"].get<std::string>().find("you asked me: Hello, who are you?"), std::string::npos) << Context;

	// Each sentence: one synthesis request (message 16) and one answer
	// (message 17) naming a non-empty WAV and curve JSON; spoken in index
	// order with the face curves moving while the null device played it.
	const Json& Sentences = Report["sentences"];
	ASSERT_GE(Sentences.size(), 2u) << Context;
	std::vector<int> Indices;
	std::vector<std::string> Wavs;
	for (const Json& Sentence : Sentences)
	{
		SCOPED_TRACE(Sentence.dump());
		Indices.push_back(Sentence["index"].get<int>());
		EXPECT_TRUE(Sentence["answered"].get<bool>());
		EXPECT_TRUE(Sentence["started"].get<bool>());
		EXPECT_FALSE(Sentence["dropped"].get<bool>());
		const std::string Wav = ReadFile(Sentence["wav"].get<std::string>());
		ASSERT_GT(Wav.size(), 44u);
		EXPECT_EQ(Wav.substr(0, 4), "RIFF");
		EXPECT_EQ(Wav.substr(8, 4), "WAVE");
		const Json Curves = Json::parse(ReadFile(Sentence["json"].get<std::string>()), nullptr, false);
		EXPECT_TRUE(Curves.is_object() && !Curves.empty());
		ASSERT_TRUE(Sentence["face_peak"].is_object());
		EXPECT_GT(Sentence["face_peak"]["value"].get<double>(), 0.0);
		// The curve changed while the sentence played, not only stood at a value.
		EXPECT_GT(Sentence["face_peak"]["moved"].get<double>(), 0.0);
		EXPECT_FALSE(Sentence["face_peak"]["curve"].get<std::string>().empty());
		// Lip sync: the jaw opens and closes with the loudness of the sentence's WAV.
		const Json& LipSync = Sentence["lip_sync"];
		ASSERT_TRUE(LipSync.contains("jaw")) << LipSync.dump();
		EXPECT_NE(LipSync["jaw"]["curve"].get<std::string>().find("jaw"), std::string::npos);
		EXPECT_GT(LipSync["jaw"]["moved"].get<double>(), 0.1);
		if (LipSync["face_frames"].get<int>() >= 10)
		{
			EXPECT_GT(LipSync["jaw"]["follows_loudness"].get<double>(), 0.5) << LipSync.dump();
		}
		Wavs.push_back(Sentence["wav"].get<std::string>());
	}
	// The first sentence is spoken without the blank lines an answer may start with.
	EXPECT_EQ(Sentences[0]["text"].get<std::string>().find_first_of("\r\n"), std::string::npos) << Sentences[0].dump();

	// One picture of the session beside the report: a panel per sentence.
	ASSERT_TRUE(Report["face_picture"].is_string()) << Context;
	{
		png_image Picture{};
		Picture.version = PNG_IMAGE_VERSION;
		ASSERT_TRUE(png_image_begin_read_from_file(&Picture, Report["face_picture"].get<std::string>().c_str())) << Picture.message;
		EXPECT_EQ((int)Picture.width, ZARUDriver::FacePlot::Width);
		EXPECT_EQ((int)Picture.height, ZARUDriver::FacePlot::Height((int)Sentences.size()));
		png_image_free(&Picture);
	}
	std::vector<int> Expected(Indices.size());
	for (size_t i = 0; i < Expected.size(); ++i)
	{
		Expected[i] = (int)i;
	}
	EXPECT_EQ(Indices, Expected) << "one message 16 per sentence, numbered from 0";
	EXPECT_EQ(Report["play_order"].get<std::vector<int>>(), Expected) << Context;
	EXPECT_EQ(CountRecords(Cloud.Records("speech"), "/stream/v1/tts"), Sentences.size());
	EXPECT_EQ(CountRecords(Cloud.Records("lipsync"), "/dh/api/v2/atl"), Sentences.size());
	EXPECT_EQ(Report["audio_device"], "null");
	std::vector<std::string> Played;
	for (const Json& Sound : Report["played_sounds"])
	{
		EXPECT_TRUE(Sound["completed"].get<bool>()) << Sound.dump();
		EXPECT_GT(Sound["seconds"].get<double>(), 0.0);
		Played.push_back(Sound["path"].get<std::string>());
	}
	EXPECT_EQ(Played, Wavs) << "the WAVs play in index order";

	// Voice input (messages 20-24): the recognised text was sent as the question.
	const Json& Voice = Questions[2];
	ASSERT_TRUE(Voice.contains("recognised")) << Context;
	const std::string Recognised = Voice["recognised"].get<std::string>();
	EXPECT_NE(Recognised.find("weather"), std::string::npos) << "said: " << Said << "; " << Context;
	EXPECT_EQ(Voice["text"].get<std::string>(), Recognised);
	EXPECT_EQ(Voice["command"], "/Chat Context:");
	EXPECT_FALSE(Voice["answer"].get<std::string>().empty()) << Context;
	EXPECT_GE(Cloud.Records("gateway").size(), 1u);

	// Pictures: two PNG files, named by the image answer's slot line.
	const Json& Image = Questions[3];
	EXPECT_EQ(Image["command"], "/Image:");
	EXPECT_EQ(Image["pictures"].get<int>(), 2) << Context;
	const Json& Pictures = Report["picture_files"];
	ASSERT_EQ(Pictures.size(), 2u) << Context;
	std::set<std::string> PictureFiles;
	for (const Json& Picture : Pictures)
	{
		const std::string Bytes = ReadFile(Picture.get<std::string>());
		ASSERT_GT(Bytes.size(), 8u);
		EXPECT_EQ(Bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << Picture;
		PictureFiles.insert(fs::weakly_canonical(Picture.get<std::string>()).string());
	}

	// The slot holds every question and answer, and the pictures.
	const std::vector<Json> Lines = SlotLines(Report["slot_files"]);
	EXPECT_TRUE(HasLine(Lines, 1, "Hello, who are you?")) << Context;
	EXPECT_TRUE(HasLine(Lines, 2, Chat["answer"].get<std::string>())) << Context;
	EXPECT_TRUE(HasLine(Lines, 1, Recognised)) << Context;
	EXPECT_TRUE(HasLine(Lines, 2, Voice["answer"].get<std::string>())) << Context;
	EXPECT_TRUE(HasLine(Lines, 1, "A red bicycle by the sea")) << Context;
	std::set<std::string> Referenced;
	for (const Json& Line : Lines)
	{
		for (const Json& Path : Line.value("TexturesPaths", Json::array()))
		{
			EXPECT_EQ(Line["ID"], 2);
			Referenced.insert(fs::weakly_canonical(Run.Project / "Saved" / Path.get<std::string>()).string());
		}
	}
	EXPECT_EQ(Referenced, PictureFiles);

	// Closing the chat screen ended the local server with code 0.
	EXPECT_EQ(Report["local_server_exit_code"], 0) << Context;
	EXPECT_FALSE(Report["local_server_ended_by_driver"].get<bool>());

	EXPECT_EQ(Cloud.Stop(), 0);
}
