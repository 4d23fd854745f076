// The "chat" service of the local cloud, spoken to directly over loopback.
#include "LocalCloudProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

using LocalCloud::FLocalCloudProcess;
using Json = nlohmann::json;

namespace
{
	// One cloud with a single "chat" service, ended when the test leaves its scope. The
	// constructor only stores the result in bStarted, because gtest's ASSERT macros cannot be used
	// in a constructor; each test asserts it before sending anything.
	struct FChat
	{
		FLocalCloudProcess Cloud;
		bool bStarted = false;
		explicit FChat(const std::string& Extra = "")
		{
			// Extra lands inside the chat object right after the key, so it must be empty or begin
			// with a comma, as in ,"stall_after_events":2. The three closing braces end the chat
			// object, the services and the whole config.
			bStarted = Cloud.Start(R"({"services":{"chat":{"kind":"chat","key":"sk-k")" + Extra + "}}}");
		}
		// Builds a new client on each call, with the key as a default header on its requests.
		// Passing another key lets a test be refused.
		httplib::Client Client(const char* Key = "sk-k") const
		{
			httplib::Client C("127.0.0.1", Cloud.Port("chat"));
			C.set_read_timeout(30, 0);
			C.set_default_headers({{"Authorization", std::string("Bearer ") + Key}});
			return C;
		}
	};

	// The text of every streamed event, joined.
	std::string StreamedText(const std::string& Body, bool bChat, int& Events, bool& bDone)
	{
		std::string Text;
		Events = 0;
		bDone = false;
		size_t Start = 0;
		// Each event is "data: ", a payload and a blank line. For data: {"a":1} at 0 the blank
		// line is at 13, so the payload is the 7 characters from 6. An event without its blank
		// line takes the rest of the body and ends the loop, since End is then npos.
		while ((Start = Body.find("data: ", Start)) != std::string::npos)
		{
			const size_t End = Body.find("\n\n", Start);
			const std::string Data = Body.substr(Start + 6, End - Start - 6);
			Start = End;
			// The end marker is not JSON, so it must be caught before the parse; it is not counted
			// in Events.
			if (Data == "[DONE]")
			{
				bDone = true;
				continue;
			}
			++Events;
			const Json Piece = Json::parse(Data);
			const Json& Choice = Piece["choices"][0];
			// A chat event may carry a delta without content. It still counts as an event, but
			// Choice is const, and a const lookup of an absent key is not allowed in
			// nlohmann::json.
			if (bChat && Choice["delta"].contains("content"))
			{
				Text += Choice["delta"]["content"].get<std::string>();
			}
			else if (!bChat)
			{
				Text += Choice["text"].get<std::string>();
			}
		}
		return Text;
	}

	// Sends a Chinese question and an English one as streams, then the English one again as a
	// whole chat answer, and compares the texts.
	TEST(LocalCloudChat, StreamedAnswersInTheQuestionsScript)
	{
		FChat Chat;
		ASSERT_TRUE(Chat.bStarted) << Chat.Cloud.Error();
		httplib::Client Client = Chat.Client();
		const httplib::Result Chinese = Client.Post("/v1/chat/completions", R"({"model":"gpt-3.5-turbo","stream":true,"messages":[{"role":"user","content":"你好"}]})", "application/json");
		ASSERT_TRUE(Chinese);
		EXPECT_EQ(Chinese->status, 200);
		EXPECT_EQ(Chinese->get_header_value("Content-Type"), "text/event-stream");
		int Events = 0;
		bool bDone = false;
		const std::string Text = StreamedText(Chinese->body, true, Events, bDone);
		EXPECT_TRUE(bDone);
		// More than ten events show that the answer really came in pieces.
		EXPECT_GT(Events, 10);
		// A Chinese question must be answered with full-width marks, and the check after the loop
		// allows no ASCII full stop.
		for (const char* Mark : {"，", "。", "！", "？", "：", "；"})
		{
			EXPECT_NE(Text.find(Mark), std::string::npos) << Mark;
		}
		EXPECT_EQ(Text.find('.'), std::string::npos);

		const httplib::Result English = Client.Post("/v1/completions", R"({"model":"text-davinci-003","prompt":"Hi","stream":true})", "application/json");
		ASSERT_TRUE(English);
		const std::string Plain = StreamedText(English->body, false, Events, bDone);
		EXPECT_EQ(Plain, "\n\nHello! You asked: Hi. Here is a short answer, in a few parts; each part ends with a mark. Is that clear? Good.");

		const httplib::Result Whole = Client.Post("/v1/chat/completions", R"({"model":"gpt-4","messages":[{"role":"user","content":"Hi"}]})", "application/json");
		ASSERT_TRUE(Whole);
		const Json Answer = Json::parse(Whole->body);
		EXPECT_EQ(Answer["model"], "gpt-4");
		EXPECT_EQ(Answer["choices"][0]["message"]["role"], "assistant");
		// The chat answer equals the streamed completion without its two leading newlines, which
		// substr(2) cuts off.
		EXPECT_EQ(Answer["choices"][0]["message"]["content"], Plain.substr(2));
		// One record for each of the three posts above.
		EXPECT_EQ(Chat.Cloud.Records("chat").size(), 3u);
	}

	// The content of a whole chat answer to these messages.
	std::string ChatAnswer(const FChat& Chat, const Json& Messages)
	{
		httplib::Client Client = Chat.Client();
		const httplib::Result Reply = Client.Post("/v1/chat/completions", Json{{"model", "gpt-3.5-turbo"}, {"messages", Messages}}.dump(), "application/json");
		// A failed request becomes a plain text, so the caller's comparison fails with a readable
		// message instead of the parse throwing.
		if (!Reply || Reply->status != 200)
		{
			return "(no answer)";
		}
		return Json::parse(Reply->body)["choices"][0]["message"]["content"].get<std::string>();
	}

	// The service gets the whole conversation in each request, so the cases can share one cloud
	// without affecting each other's expected answers.
	TEST(LocalCloudChat, AQuestionAboutEarlierQuestionsIsAnsweredFromTheHistorySentWithIt)
	{
		FChat Chat;
		ASSERT_TRUE(Chat.bStarted) << Chat.Cloud.Error();
		auto User = [](const char* Text) { return Json{{"role", "user"}, {"content", Text}}; };
		auto Assistant = [](const char* Text) { return Json{{"role", "assistant"}, {"content", Text}}; };
		struct FCase
		{
			const char* What;
			Json Messages;
			std::string Expected;
		};
		// The counts include the question being asked: the first case has two user messages among
		// three, hence "2 questions" and "3 messages". A quoted question keeps its own mark and
		// otherwise gets a full stop, as "Why is the sky blue" does. The first question is added
		// only in the case that asks for it.
		const FCase Cases[] = {
			{"one earlier question", Json::array({User("Hello, who are you?"), Assistant("I am the demo."), User("What did I just ask you?")}),
				"Before this, you asked me: Hello, who are you? That makes 2 questions in this conversation, and 3 messages came with this one."},
			{"several: the last and the first", Json::array({User("Why is the sky blue"), Assistant("Rayleigh."), User("And at sunset?"), Assistant("Red."), User("What was my first question?")}),
				"Before this, you asked me: And at sunset? That makes 3 questions in this conversation, and 5 messages came with this one. Your first question was: Why is the sky blue."},
			{"nothing before", Json::array({User("What did I ask before?")}), "You have not asked me anything before this question. This conversation starts here."},
			{"any other question", Json::array({User("Hi"), Assistant("Hello."), User("Tell me more")}),
				"Hello! You asked: Tell me more. Here is a short answer, in a few parts; each part ends with a mark. Is that clear? Good."},
			{"a question's own mark is not doubled", Json::array({User("Who are you?")}),
				"Hello! You asked: Who are you? Here is a short answer, in a few parts; each part ends with a mark. Is that clear? Good."},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.What);
			EXPECT_EQ(ChatAnswer(Chat, Case.Messages), Case.Expected);
		}
	}

	// Covers the four combinations of the setting and streaming. The setting belongs to the
	// config, so each value needs its own cloud, while streaming is chosen per request.
	TEST(LocalCloudChat, CompletionsStartWithBlankLinesUnlessSwitchedOff)
	{
		for (const bool bBlank : {true, false})
		{
			FChat Chat(bBlank ? "" : R"(,"blank_lines_first":false)");
			ASSERT_TRUE(Chat.bStarted) << Chat.Cloud.Error();
			httplib::Client Client = Chat.Client();
			for (const bool bStream : {true, false})
			{
				SCOPED_TRACE(std::string(bBlank ? "blank lines" : "none") + (bStream ? ", streamed" : ", whole"));
				const httplib::Result Reply = Client.Post("/v1/completions", Json{{"model", "text-davinci-003"}, {"prompt", "Hi"}, {"stream", bStream}}.dump(), "application/json");
				ASSERT_TRUE(Reply);
				int Events = 0;
				bool bDone = false;
				// Both forms must give the same text, so the streamed pieces are joined before the
				// one comparison below.
				const std::string Text = bStream ? StreamedText(Reply->body, false, Events, bDone) : Json::parse(Reply->body)["choices"][0]["text"].get<std::string>();
				EXPECT_EQ(Text, std::string(bBlank ? "\n\n" : "") + "Hello! You asked: Hi. Here is a short answer, in a few parts; each part ends with a mark. Is that clear? Good.");
			}
		}
	}

	// A wrong key and a missing one both give 401. The last request has the right key and a body
	// that is not JSON, and its 400 shows that it got past the key check.
	TEST(LocalCloudChat, KeyIsChecked)
	{
		FChat Chat;
		ASSERT_TRUE(Chat.bStarted) << Chat.Cloud.Error();
		const httplib::Result Wrong = Chat.Client("sk-bad").Post("/v1/completions", "{}", "application/json");
		ASSERT_TRUE(Wrong);
		EXPECT_EQ(Wrong->status, 401);
		EXPECT_EQ(Json::parse(Wrong->body)["error"]["code"], "invalid_api_key");
		// Built by hand because FChat's own client would add an Authorization header.
		httplib::Client None("127.0.0.1", Chat.Cloud.Port("chat"));
		const httplib::Result Missing = None.Post("/v1/images/generations", "{}", "application/json");
		ASSERT_TRUE(Missing);
		EXPECT_EQ(Missing->status, 401);
		const httplib::Result NotJson = Chat.Client().Post("/v1/completions", "nope", "application/json");
		ASSERT_TRUE(NotJson);
		EXPECT_EQ(NotJson->status, 400);
	}

	TEST(LocalCloudChat, ImagesByUrlOrBase64AndTranscription)
	{
		FChat Chat;
		ASSERT_TRUE(Chat.bStarted) << Chat.Cloud.Error();
		httplib::Client Client = Chat.Client();
		const httplib::Result Urls = Client.Post("/v1/images/generations", R"({"prompt":"sea","num_images":2,"size":"512x512","response_format":"url"})", "application/json");
		ASSERT_TRUE(Urls);
		const Json Data = Json::parse(Urls->body)["data"];
		ASSERT_EQ(Data.size(), 2u);
		const std::string Url = Data[1]["url"];
		// Keeps only the path of the link, since the client below already holds host and port.
		const std::string Path = Url.substr(Url.find("/images/"));
		// Has no key on purpose: a generated image must load from its link alone.
		httplib::Client Plain("127.0.0.1", Chat.Cloud.Port("chat"));
		const httplib::Result Image = Plain.Get(Path.c_str());
		ASSERT_TRUE(Image);
		EXPECT_EQ(Image->status, 200);
		// A PNG file starts with one non-text byte, followed by these three letters.
		EXPECT_EQ(Image->body.substr(1, 3), "PNG");
		EXPECT_EQ(Plain.Get("/images/none.png")->status, 404);

		const httplib::Result Inline = Client.Post("/v1/images/generations", R"({"prompt":"sea","n":1,"size":"256x256","response_format":"b64_json"})", "application/json");
		ASSERT_TRUE(Inline);
		// The same PNG signature as it looks in base64.
		EXPECT_EQ(Json::parse(Inline->body)["data"][0]["b64_json"].get<std::string>().substr(0, 4), "iVBO");
		EXPECT_EQ(Client.Post("/v1/images/generations", R"({"size":"100x100"})", "application/json")->status, 400);

		httplib::MultipartFormDataItems Form = {{"model", "whisper-1", "", ""}, {"file", "RIFF1234", "audio.wav", "audio/wav"}};
		const httplib::Result Heard = Client.Post("/v1/audio/transcriptions", Form);
		ASSERT_TRUE(Heard);
		// The 8 bytes are the length of "RIFF1234"; the file name and the model come back from the
		// form as well.
		EXPECT_EQ(Json::parse(Heard->body)["text"], "Heard 8 bytes of audio.wav with whisper-1.");
		// A JSON body instead of a multipart form is refused.
		EXPECT_EQ(Client.Post("/v1/audio/transcriptions", "{}", "application/json")->status, 400);
	}

	TEST(LocalCloudChat, StreamStallsAfterTheScriptedEvents)
	{
		FChat Chat(R"(,"stall_after_events":2)");
		ASSERT_TRUE(Chat.bStarted) << Chat.Cloud.Error();
		httplib::Client Client = Chat.Client();
		// 0 seconds and 300000 microseconds, so 0.3 seconds of silence end the request.
		Client.set_read_timeout(0, 300000);
		std::string Received;
		httplib::Request Request;
		Request.method = "POST";
		Request.path = "/v1/completions";
		Request.body = R"({"prompt":"x","stream":true})";
		Request.set_header("Content-Type", "application/json");
		// Collects the body as it arrives, because a request that ends in a time-out returns no
		// response to read it from.
		Request.content_receiver = [&](const char* Data, size_t Length, uint64_t, uint64_t) {
			Received.append(Data, Length);
			return true;
		};
		// A tiny read time-out ends the wait once the stream went quiet.
		(void)Client.send(Request);
		// Two events arrived, then nothing until the read gave up.
		int Events = 0;
		// Stepping At by one moves past the match just counted; without it the same event would be
		// found forever.
		for (size_t At = 0; (At = Received.find("data: ", At)) != std::string::npos; ++At)
		{
			++Events;
		}
		EXPECT_EQ(Events, 2);
		// A stalled stream must not look finished, so the end marker has to be absent.
		EXPECT_EQ(Received.find("[DONE]"), std::string::npos);
	}
}
