// "chat": an OpenAI-compatible chat service.
//   POST /v1/completions, /v1/chat/completions   whole answers, or server-sent
//        events ("data: {...}" per token, then "data: [DONE]") when "stream" is true
//   POST /v1/images/generations                  "url" answers name GET /images/<name>,
//        "b64_json" answers carry the PNG itself
//   POST /v1/audio/transcriptions                multipart with "model" and "file"
//   GET  /images/<name>[?encoding=base64]        the images named by earlier answers (PNG, or its Base64 text)
// Every /v1 request must carry "Authorization: Bearer <key>" with the key of the
// config entry ("key", default "sk-localcloud"). Answers come from a small
// deterministic responder: a few sentences with the sentence marks of the
// question's script (full-width marks for a Chinese question).
// Config knobs besides the failure script, for streamed answers:
//   "stream_interval_ms": pause between events (default 0);
//   "stall_after_events": after this many events the stream stops sending and
//        holds the connection until the program stops (default -1: never);
//   "blank_lines_first": completions start with two line breaks as the real
//        service's do (default true; the demo sets false, so its first
//        sentence is spoken without them).
// A chat question about what was asked before ("What did I just ask you?") is
// answered from the earlier user messages sent with it.
#include "HttpService.h"

#include "Containers/StringConv.h"

#include <png.h>

#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace LocalCloud
{
	namespace
	{
		bool IsMark(TCHAR C)
		{
			return C == u'.' || C == u',' || C == u'!' || C == u'?' || C == u':' || C == u';' || C == 0x3002 || C == 0xFF0C || C == 0xFF01 || C == 0xFF1F
				|| C == 0xFF1A || C == 0xFF1B;
		}

		bool IsHan(TCHAR C)
		{
			return (C >= 0x4E00 && C <= 0x9FFF) || (C >= 0x3400 && C <= 0x4DBF) || (C >= 0xF900 && C <= 0xFAFF);
		}

		bool IsChinese(const std::string& Question)
		{
			const FString Text = VeskUtf8ToString(Question);
			for (int32 I = 0; I < Text.Len(); ++I)
			{
				if (IsHan(Text[I]))
				{
					return true;
				}
			}
			return false;
		}

		// Several sentences, each mark of the question's script used at least once.
		std::string Answer(const std::string& Question)
		{
			std::string Topic = Question;
			while (!Topic.empty() && (Topic.back() == ' ' || Topic.back() == '\n' || Topic.back() == '\r' || Topic.back() == '\t'))
			{
				Topic.pop_back();
			}
			if (IsChinese(Question))
			{
				return "你好！你问的是：" + Topic + "。这是一个简短的回答，分成几部分；每一部分都有标点。清楚吗？好的。";
			}
			// A question that ends with its own mark gets no second one.
			const bool bMarked = !Topic.empty() && (Topic.back() == '?' || Topic.back() == '!' || Topic.back() == '.');
			return "Hello! You asked: " + Topic + (bMarked ? "" : ".") + " Here is a short answer, in a few parts; each part ends with a mark. Is that clear? Good.";
		}

		std::string Lower(std::string Text)
		{
			for (char& C : Text)
			{
				C = (char)std::tolower((unsigned char)C);
			}
			return Text;
		}

		// "What did I just ask you?", "What was my first question?": a question about the conversation itself.
		bool AsksAboutEarlier(const std::string& Question)
		{
			const std::string Text = Lower(Question);
			const bool bAsking = Text.find("ask") != std::string::npos || Text.find("question") != std::string::npos;
			bool bEarlier = false;
			for (const char* Word : {"before", "just", "earlier", "previous", "last", "first", "already"})
			{
				bEarlier = bEarlier || Text.find(Word) != std::string::npos;
			}
			return bAsking && bEarlier;
		}

		// The earlier questions of a chat request: every user message but the last one.
		std::vector<std::string> EarlierQuestions(const Json& Messages)
		{
			std::vector<std::string> Out;
			for (size_t i = 0; i + 1 < Messages.size(); ++i)
			{
				const Json& Message = Messages[i];
				if (Message.is_object() && Message.value("role", std::string()) == "user" && Message.contains("content") && Message["content"].is_string())
				{
					Out.push_back(Message["content"].get<std::string>());
				}
			}
			return Out;
		}

		// Answered from the conversation sent with the question, so it shows that the history came along.
		std::string AnswerFromHistory(const std::vector<std::string>& Earlier, size_t MessageCount)
		{
			if (Earlier.empty())
			{
				return "You have not asked me anything before this question. This conversation starts here.";
			}
			std::string Last = Earlier.back();
			while (!Last.empty() && std::isspace((unsigned char)Last.back()))
			{
				Last.pop_back();
			}
			const bool bMarked = !Last.empty() && (Last.back() == '.' || Last.back() == '?' || Last.back() == '!');
			std::string Out = "Before this, you asked me: " + Last + (bMarked ? "" : ".");
			Out += " That makes " + std::to_string(Earlier.size() + 1) + " questions in this conversation, and " + std::to_string(MessageCount) + " messages came with this one.";
			if (Earlier.size() > 1)
			{
				Out += " Your first question was: " + Earlier.front();
				const char End = Earlier.front().empty() ? '.' : Earlier.front().back();
				Out += End == '.' || End == '?' || End == '!' ? "" : ".";
			}
			return Out;
		}

		// Marks and Chinese characters are tokens of their own; a word carries
		// the blank before it.
		std::vector<std::string> Tokens(const std::string& Text)
		{
			std::vector<std::string> Out;
			FString Word;
			auto Flush = [&] {
				if (!Word.IsEmpty())
				{
					Out.push_back(VeskStringToUtf8(Word));
					Word.Empty();
				}
			};
			// Code units: the marks and Chinese characters are all in the basic
			// plane, and the two halves of any other character stay in one word.
			const FString Units = VeskUtf8ToString(Text);
			for (int32 I = 0; I < Units.Len(); ++I)
			{
				const TCHAR C = Units[I];
				if (IsMark(C) || IsHan(C))
				{
					Flush();
					Out.push_back(VeskStringToUtf8(FString::Chr(C)));
				}
				else if (C == u' ')
				{
					Flush();
					Word.AppendChar(C);
				}
				else
				{
					Word.AppendChar(C);
				}
			}
			Flush();
			return Out;
		}

		std::string Dump(const Json& Value)
		{
			return Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
		}

		void AnswerJson(httplib::Response& Response, const Json& Value, int Status = 200)
		{
			Response.status = Status;
			Response.set_content(Dump(Value), "application/json");
		}

		void AnswerError(httplib::Response& Response, int Status, const std::string& Message, const std::string& Code)
		{
			AnswerJson(Response, Json{{"error", {{"message", Message}, {"type", "invalid_request_error"}, {"code", Code}}}}, Status);
		}

		std::string Base64(const std::string& Bytes)
		{
			std::string Text(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
			const int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()), reinterpret_cast<const unsigned char*>(Bytes.data()), static_cast<int>(Bytes.size()));
			Text.resize(Length);
			return Text;
		}

		// A PNG of the size with a colour taken from the prompt and the image's number.
		std::string MakePng(int Width, int Height, const std::string& Prompt, int Number)
		{
			uint32_t Hash = 2166136261u;
			for (const char C : Prompt)
			{
				Hash = (Hash ^ static_cast<unsigned char>(C)) * 16777619u;
			}
			Hash += static_cast<uint32_t>(Number) * 0x9E3779B9u;
			std::vector<unsigned char> Pixels(static_cast<size_t>(Width) * Height * 4);
			for (int Y = 0; Y < Height; ++Y)
			{
				for (int X = 0; X < Width; ++X)
				{
					unsigned char* P = &Pixels[(static_cast<size_t>(Y) * Width + X) * 4];
					P[0] = static_cast<unsigned char>(Hash & 0xFF);
					P[1] = static_cast<unsigned char>((Hash >> 8) ^ (X * 255 / (Width > 1 ? Width - 1 : 1)));
					P[2] = static_cast<unsigned char>((Hash >> 16) ^ (Y * 255 / (Height > 1 ? Height - 1 : 1)));
					P[3] = 255;
				}
			}
			png_image Image{};
			Image.version = PNG_IMAGE_VERSION;
			Image.width = static_cast<png_uint_32>(Width);
			Image.height = static_cast<png_uint_32>(Height);
			Image.format = PNG_FORMAT_RGBA;
			png_alloc_size_t Size = 0;
			if (!png_image_write_to_memory(&Image, nullptr, &Size, 0, Pixels.data(), 0, nullptr))
			{
				return std::string();
			}
			std::string Out(Size, '\0');
			if (!png_image_write_to_memory(&Image, Out.data(), &Size, 0, Pixels.data(), 0, nullptr))
			{
				return std::string();
			}
			Out.resize(Size);
			return Out;
		}

		class FChatService : public FHttpService
		{
		public:
			explicit FChatService(const FServiceContext& Context)
				: FHttpService(Context)
				, Key(Context.Config.value("key", std::string("sk-localcloud")))
				, StreamIntervalMs(Context.Config.value("stream_interval_ms", 0))
				, StallAfterEvents(Context.Config.value("stall_after_events", -1))
				, BlankLinesFirst(Context.Config.value("blank_lines_first", true))
			{
			}

		protected:
			void RegisterRoutes() override
			{
				Route("POST", "/v1/completions", [this](const httplib::Request& Request, httplib::Response& Response) { Complete(Request, Response, false); });
				Route("POST", "/v1/chat/completions", [this](const httplib::Request& Request, httplib::Response& Response) { Complete(Request, Response, true); });
				Route("POST", "/v1/images/generations", [this](const httplib::Request& Request, httplib::Response& Response) { Generate(Request, Response); });
				Route("POST", "/v1/audio/transcriptions", [this](const httplib::Request& Request, httplib::Response& Response) { Transcribe(Request, Response); });
				Route("GET", "/images/([A-Za-z0-9_.-]+)", [this](const httplib::Request& Request, httplib::Response& Response) {
					std::lock_guard Guard(ImagesMutex);
					const auto Found = Images.find(Request.matches[1]);
					if (Found == Images.end())
					{
						Response.status = 404;
						Response.set_content("no such image", "text/plain");
						return;
					}
					// ?encoding=base64: the picture as Base64 text, as the client decodes downloads.
					if (Request.get_param_value("encoding") == "base64")
					{
						Response.set_content(Base64(Found->second), "text/plain");
						return;
					}
					Response.set_content(Found->second, "image/png");
				});
			}

		private:
			bool Authorized(const httplib::Request& Request, httplib::Response& Response) const
			{
				const std::string Given = Request.get_header_value("Authorization");
				if (Given == "Bearer " + Key)
				{
					return true;
				}
				// As the real service does, the error names the key it was given.
				const std::string Shown = Given.rfind("Bearer ", 0) == 0 ? Given.substr(7) : Given;
				AnswerError(Response, 401, "Incorrect API key provided: " + Shown + ".", "invalid_api_key");
				return false;
			}

			bool ReadBody(const httplib::Request& Request, httplib::Response& Response, Json& Body) const
			{
				Body = Json::parse(Request.body, nullptr, false);
				if (Body.is_discarded() || !Body.is_object())
				{
					AnswerError(Response, 400, "The body is not a JSON object.", "invalid_json");
					return false;
				}
				return true;
			}

			void Complete(const httplib::Request& Request, httplib::Response& Response, bool bChat)
			{
				Json Body;
				if (!Authorized(Request, Response) || !ReadBody(Request, Response, Body))
				{
					return;
				}
				std::string Question;
				std::string Reply;
				if (bChat)
				{
					const Json Messages = Body.value("messages", Json::array());
					if (!Messages.is_array() || Messages.empty() || !Messages.back().is_object())
					{
						AnswerError(Response, 400, "\"messages\" must be a non-empty array.", "invalid_messages");
						return;
					}
					const Json Last = Messages.back();
					Question = Last.contains("content") && Last["content"].is_string() ? Last["content"].get<std::string>() : std::string();
					if (AsksAboutEarlier(Question) && !IsChinese(Question))
					{
						Reply = AnswerFromHistory(EarlierQuestions(Messages), Messages.size());
					}
				}
				else
				{
					Question = Body.contains("prompt") && Body["prompt"].is_string() ? Body["prompt"].get<std::string>() : std::string();
				}
				const std::string Model = Body.contains("model") && Body["model"].is_string() ? Body["model"].get<std::string>() : std::string();
				const bool bStream = Body.value("stream", false);
				const int Count = std::max(1, Body.contains("n") && Body["n"].is_number_integer() ? Body["n"].get<int>() : 1);
				const long long Seq = ++Sequence;
				const std::string Id = (bChat ? "chatcmpl-" : "cmpl-") + std::to_string(Seq);
				const long long Created = 1700000000 + Seq;
				if (Reply.empty())
				{
					Reply = Answer(Question);
				}
				// Completions start with two line breaks, as the real service's do
				// (unless "blank_lines_first" is false, as in the demo).
				const bool bLead = !bChat && BlankLinesFirst;
				const std::string Text = (bLead ? std::string("\n\n") : std::string()) + Reply;
				std::vector<std::string> Parts = Tokens(Reply);
				if (bLead)
				{
					Parts.insert(Parts.begin(), "\n\n");
				}
				const int PromptTokens = static_cast<int>(Tokens(Question).size());
				const int CompletionTokens = static_cast<int>(Parts.size());

				if (!bStream)
				{
					Json Choices = Json::array();
					for (int Index = 0; Index < (bChat ? 1 : Count); ++Index)
					{
						if (bChat)
						{
							Choices.push_back({{"index", Index}, {"message", {{"role", "assistant"}, {"content", Text}}}, {"finish_reason", "stop"}});
						}
						else
						{
							Choices.push_back({{"text", Text}, {"index", Index}, {"logprobs", nullptr}, {"finish_reason", "stop"}});
						}
					}
					AnswerJson(Response, Json{{"id", Id}, {"object", bChat ? "chat.completion" : "text_completion"}, {"created", Created}, {"model", Model},
											 {"choices", Choices},
											 {"usage", {{"prompt_tokens", PromptTokens}, {"completion_tokens", CompletionTokens}, {"total_tokens", PromptTokens + CompletionTokens}}}});
					return;
				}

				std::vector<std::string> Events;
				auto Piece = [&](const Json& Choice) {
					return "data: " + Dump(Json{{"id", Id}, {"object", bChat ? "chat.completion.chunk" : "text_completion"}, {"created", Created}, {"model", Model}, {"choices", Json::array({Choice})}}) + "\n\n";
				};
				if (bChat)
				{
					Events.push_back(Piece({{"delta", {{"role", "assistant"}}}, {"index", 0}, {"finish_reason", nullptr}}));
				}
				for (const std::string& Token : Parts)
				{
					Events.push_back(bChat ? Piece({{"delta", {{"content", Token}}}, {"index", 0}, {"finish_reason", nullptr}})
										   : Piece({{"text", Token}, {"index", 0}, {"logprobs", nullptr}, {"finish_reason", nullptr}}));
				}
				Events.push_back(bChat ? Piece({{"delta", Json::object()}, {"index", 0}, {"finish_reason", "stop"}})
									   : Piece({{"text", ""}, {"index", 0}, {"logprobs", nullptr}, {"finish_reason", "stop"}}));
				Events.push_back("data: [DONE]\n\n");

				auto Next = std::make_shared<size_t>(0);
				Response.set_chunked_content_provider("text/event-stream", [this, Events = std::move(Events), Next](size_t, httplib::DataSink& Sink) {
					if (*Next >= Events.size())
					{
						Sink.done();
						return true;
					}
					if (StallAfterEvents >= 0 && *Next >= static_cast<size_t>(StallAfterEvents))
					{
						// A stalled stream: nothing more, the connection held open.
						Host.WaitForStop(0.0);
						return false;
					}
					if (StreamIntervalMs > 0 && *Next > 0 && Host.WaitForStop(StreamIntervalMs / 1000.0))
					{
						return false;
					}
					const std::string& Event = Events[(*Next)++];
					return Sink.write(Event.data(), Event.size());
				});
			}

			void Generate(const httplib::Request& Request, httplib::Response& Response)
			{
				Json Body;
				if (!Authorized(Request, Response) || !ReadBody(Request, Response, Body))
				{
					return;
				}
				const std::string Prompt = Body.contains("prompt") && Body["prompt"].is_string() ? Body["prompt"].get<std::string>() : std::string();
				const std::string Size = Body.contains("size") && Body["size"].is_string() ? Body["size"].get<std::string>() : std::string("1024x1024");
				const std::string Format = Body.contains("response_format") && Body["response_format"].is_string() ? Body["response_format"].get<std::string>() : std::string("url");
				int Count = 1;
				for (const char* CountKey : {"num_images", "n"})
				{
					if (Body.contains(CountKey) && Body[CountKey].is_number_integer())
					{
						Count = Body[CountKey].get<int>();
						break;
					}
				}
				int Side = 0;
				if (Size == "256x256")
				{
					Side = 256;
				}
				else if (Size == "512x512")
				{
					Side = 512;
				}
				else if (Size == "1024x1024")
				{
					Side = 1024;
				}
				if (Side == 0 || (Format != "url" && Format != "b64_json") || Count < 1 || Count > 10)
				{
					AnswerError(Response, 400, "Unsupported size, response_format or number of images.", "invalid_image_request");
					return;
				}
				const long long Seq = ++Sequence;
				Json Data = Json::array();
				for (int Index = 0; Index < Count; ++Index)
				{
					const std::string Png = MakePng(Side, Side, Prompt, Index);
					if (Format == "b64_json")
					{
						Data.push_back({{"b64_json", Base64(Png)}});
						continue;
					}
					const std::string Name = "img-" + std::to_string(Seq) + "-" + std::to_string(Index) + ".png";
					{
						std::lock_guard Guard(ImagesMutex);
						Images[Name] = Png;
					}
					Data.push_back({{"url", "http://127.0.0.1:" + std::to_string(Request.local_port) + "/images/" + Name}});
				}
				AnswerJson(Response, Json{{"created", 1700000000 + Seq}, {"data", Data}});
			}

			void Transcribe(const httplib::Request& Request, httplib::Response& Response)
			{
				if (!Authorized(Request, Response))
				{
					return;
				}
				if (!Request.is_multipart_form_data() || !Request.has_file("file") || !Request.has_file("model"))
				{
					AnswerError(Response, 400, "A multipart form with \"model\" and \"file\" is required.", "invalid_form");
					return;
				}
				const httplib::MultipartFormData File = Request.get_file_value("file");
				const httplib::MultipartFormData Model = Request.get_file_value("model");
				AnswerJson(Response, Json{{"text", "Heard " + std::to_string(File.content.size()) + " bytes of " + File.filename + " with " + Model.content + "."}});
			}

			const std::string Key;
			const int StreamIntervalMs;
			const int StallAfterEvents;
			const bool BlankLinesFirst;
			std::atomic<long long> Sequence{0};
			std::mutex ImagesMutex;
			std::map<std::string, std::string> Images;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("chat", [](const FServiceContext& Context) { return std::make_unique<FChatService>(Context); });
}
