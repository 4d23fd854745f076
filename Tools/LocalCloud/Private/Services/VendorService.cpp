// "vendor": the lip-sync vendor's cloud service. Guest tokens; lip-sync
// uploads whose multipart body must have the client's exact layout, answered
// with frames that follow the audio's loudness (as the "lipsync" service
// does), single or streamed in chunks written apart; chat ({"reply": ...},
// deterministic), speech (espeak-ng WAV) and the combined request (a zip of
// "response.json", "input.wav" and "output.json" by mode).
//
// Config entry: {"kind": "vendor", "port": 0, "fps": 30, "token": "...",
//   "stream_chunk_frames": 10, "stream_pause_ms": 30, "stream_cut_after": -1,
//   "combo_extra_entries": [{"name": "../x", "text": "..."}]}
// stream_cut_after >= 0 ends the stream inside the chunk after that many
// whole chunks (a cut stream); combo_extra_entries are added to every combined
// reply's archive (hostile names included). Every request needs an issued (or
// the configured) token in "Authorization", else 401.
#include "HttpService.h"
#include "Lipsync/LipsyncAnimation.h"
#include "Speech/EspeakVoice.h"

#include <zip.h>

#include <memory>
#include <string>
#include <vector>

namespace LocalCloud
{
	namespace
	{
		using namespace Lipsync;

		// Upload builds the expected Content-Type from this, while SplitUpload spells the same
		// boundary out in its literals; change them together.
		const char* const Boundary = "ATLBoundary";
		// Speak uses this one value for both the synthesis and the WAV header, which must agree.
		constexpr int SpeechRate = 16000;

		// The upload's body as the client writes it, byte for byte: false when it differs anywhere.
		bool SplitUpload(const std::string& Body, std::string& OutJson, std::string& OutAudio)
		{
			// The body starts with a line break before the first boundary, and the JSON part has
			// no Content-Type line. Header order, spacing and line endings all count, because the
			// pieces are compared as plain bytes.
			const std::string Head = "\r\n--ATLBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n";
			const std::string Middle =
				"\r\n--ATLBoundary\r\nContent-Type: application/octet-stream\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n\r\n";
			const std::string Tail = "\r\n--ATLBoundary--\r\n";
			// The size test comes first: with a body shorter than Tail, Body.size() - Tail.size()
			// would wrap around and compare() would throw.
			if (Body.size() < Head.size() + Middle.size() + Tail.size() || Body.compare(0, Head.size(), Head) != 0 ||
				Body.compare(Body.size() - Tail.size(), Tail.size(), Tail) != 0)
			{
				return false;
			}
			// The search starts right after Head and takes the first match, so audio bytes that
			// happen to repeat this text do not move the split.
			const size_t MiddleAt = Body.find(Middle, Head.size());
			if (MiddleAt == std::string::npos)
			{
				return false;
			}
			OutJson = Body.substr(Head.size(), MiddleAt - Head.size());
			const size_t AudioAt = MiddleAt + Middle.size();
			// The audio is cut by position, so zero bytes and line breaks inside it survive. Tail
			// is 19 bytes long: in a body of 1000 bytes with AudioAt at 300, the audio is 1000 -
			// 19 - 300 = 681 bytes.
			OutAudio = Body.substr(AudioAt, Body.size() - Tail.size() - AudioAt);
			return true;
		}

		// A zip archive of (name, bytes) entries, made in memory.
		bool MakeZip(const std::vector<std::pair<std::string, std::string>>& Entries, std::string& Out)
		{
			zip_error_t Error;
			zip_error_init(&Error);
			// An empty, growable memory buffer: libzip writes the archive into it, and it is read
			// back at the end.
			zip_source_t* Source = zip_source_buffer_create(nullptr, 0, 0, &Error);
			if (!Source)
			{
				return false;
			}
			// The opened archive takes over one reference to the source and drops it on closing.
			// This extra reference keeps the buffer alive so that it can be read after zip_close.
			zip_source_keep(Source);
			zip_t* Archive = zip_open_from_source(Source, ZIP_TRUNCATE, &Error);
			bool bMade = Archive != nullptr;
			for (const auto& Entry : Entries)
			{
				// The final 0 means libzip neither copies nor frees the bytes. They are read only
				// in zip_close, so Entries must stay unchanged until then.
				zip_source_t* Data = bMade ? zip_source_buffer(Archive, Entry.second.data(), Entry.second.size(), 0) : nullptr;
				// ZIP_FL_OVERWRITE lets a later entry replace an earlier one of the same name,
				// where adding it would otherwise fail.
				if (!Data || zip_file_add(Archive, Entry.first.c_str(), Data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
				{
					// zip_file_add takes ownership of Data only when it succeeds; after a failure
					// it must be freed here. Clearing bMade then makes the remaining entries skip
					// their work.
					if (Data)
					{
						zip_source_free(Data);
					}
					bMade = false;
				}
			}
			// The archive is actually written here. A failed zip_close leaves it open, so
			// zip_discard has to release it.
			if (Archive && zip_close(Archive) != 0)
			{
				zip_discard(Archive);
				bMade = false;
			}
			// Seeking to the end and asking for the position gives the archive's size, which sets
			// the length of Out before one read fetches everything. An empty archive or a short
			// read counts as failure.
			if (bMade && zip_source_open(Source) == 0)
			{
				zip_source_seek(Source, 0, SEEK_END);
				const zip_int64_t Size = zip_source_tell(Source);
				zip_source_seek(Source, 0, SEEK_SET);
				Out.resize(Size > 0 ? size_t(Size) : 0);
				bMade = Size > 0 && zip_source_read(Source, Out.data(), zip_uint64_t(Size)) == Size;
				zip_source_close(Source);
			}
			// Drops the kept reference, after the bytes have been copied to Out.
			zip_source_free(Source);
			zip_error_fini(&Error);
			return bMade;
		}

		class FVendorService : public FHttpService
		{
		public:
			// Tokens can be initialised from Config because the base class, constructed first,
			// already provides it.
			explicit FVendorService(const FServiceContext& Context)
				: FHttpService(Context)
				, Tokens(Config.value("token", std::string()))
			{
				Fps = std::max(1, Config.value("fps", 30));
				// At least 1, because Upload steps through the frames by this amount and a step of
				// 0 would never end.
				ChunkFrames = std::max(1, Config.value("stream_chunk_frames", 10));
				PauseMs = Config.value("stream_pause_ms", 30);
				CutAfter = Config.value("stream_cut_after", -1);
				if (Config.contains("combo_extra_entries") && Config["combo_extra_entries"].is_array())
				{
					for (const Json& Entry : Config["combo_extra_entries"])
					{
						ExtraEntries.emplace_back(Entry.value("name", std::string()), Entry.value("text", std::string()));
					}
				}
			}

		protected:
			void RegisterRoutes() override
			{
				// The one route that asks for no token, since this is where a client gets its
				// first one.
				Route("POST", "/dh/api/v1/guest-token", [this](const httplib::Request& Request, httplib::Response& Response) {
					Response.set_content(Json{{"token", Tokens.Issue()}}.dump(), "application/json");
				});
				Route("POST", "/dh/api/v2/atl", [this](const httplib::Request& Request, httplib::Response& Response) { Upload(Request, Response, false); });
				Route("POST", "/dh/api/v1/atl_stream", [this](const httplib::Request& Request, httplib::Response& Response) { Upload(Request, Response, true); });
				Route("POST", "/dh/api/v1/chat", [this](const httplib::Request& Request, httplib::Response& Response) { Chat(Request, Response); });
				Route("POST", "/dh/api/v1/tts", [this](const httplib::Request& Request, httplib::Response& Response) { Speech(Request, Response); });
				Route("POST", "/dh/api/v1/combo", [this](const httplib::Request& Request, httplib::Response& Response) { Combo(Request, Response); });
			}

		private:
			// Passes the whole header value on for lookup; no scheme prefix such as "Bearer" is
			// taken off here. On false the 401 answer is already set and the caller just returns.
			bool Authorized(const httplib::Request& Request, httplib::Response& Response)
			{
				if (!Tokens.IsIssued(Request.get_header_value("Authorization")))
				{
					Fail(Response, 401, "unknown token");
					return false;
				}
				return true;
			}

			// The request envelope of the given type, with its "attributes".
			static bool ReadEnvelope(const std::string& Text, const std::string& Type, Json& OutAttributes, httplib::Response& Response)
			{
				// Accepts for example {"data":{"type":"chat","attributes":{...}},"meta":{}}.
				// "meta" must be present but its content is not looked at. OutAttributes is
				// written only on success; on failure the 400 answer is set.
				const Json Envelope = Json::parse(Text, nullptr, false);
				if (Envelope.is_discarded() || !Envelope.contains("data") || !Envelope["data"].is_object() || !Envelope.contains("meta") ||
					Envelope["data"].value("type", std::string()) != Type || !Envelope["data"].contains("attributes") || !Envelope["data"]["attributes"].is_object())
				{
					Fail(Response, 400, "the body is not a request envelope of type " + Type);
					return false;
				}
				OutAttributes = Envelope["data"]["attributes"];
				return true;
			}

			// The JSON envelope of chat, speech and combined requests.
			bool ReadJsonRequest(const httplib::Request& Request, httplib::Response& Response, const std::string& Type, Json& OutAttributes)
			{
				if (!Authorized(Request, Response))
				{
					return false;
				}
				// An exact comparison, so "application/json; charset=utf-8" is refused too. The
				// token was checked before this, so an unknown one gets 401 whatever the content
				// type.
				if (Request.get_header_value("Content-Type") != "application/json")
				{
					Fail(Response, 400, "expected Content-Type application/json");
					return false;
				}
				return ReadEnvelope(Request.body, Type, OutAttributes, Response);
			}

			// The reply to a chat history: deterministic, from its last line.
			static std::string ChatReply(const Json& ChatAttributes)
			{
				std::string Last;
				// The empty() test must come before back(), which is undefined on an empty array.
				// A history of ["Hi", "How are you?"] gives "You said: How are you?"; a missing or
				// empty history, or a last item that is not a string, gives just "You said: ".
				if (ChatAttributes.contains("history") && ChatAttributes["history"].is_array() && !ChatAttributes["history"].empty() &&
					ChatAttributes["history"].back().is_string())
				{
					Last = ChatAttributes["history"].back().get<std::string>();
				}
				return "You said: " + Last;
			}

			static bool Speak(const std::string& Text, std::string& OutWav)
			{
				std::vector<int16_t> Samples;
				if (!SpeakWithEspeak(Text, "en", SpeechRate, Samples))
				{
					return false;
				}
				OutWav = MakeMonoWav(Samples, SpeechRate);
				return true;
			}

			// Serves both lip-sync routes. All checks and the whole animation are done before the
			// stream choice, so both routes give the same errors and the same frames, and a
			// streamed reply never fails on bad input halfway through.
			void Upload(const httplib::Request& Request, httplib::Response& Response, bool bStream)
			{
				if (!Authorized(Request, Response))
				{
					return;
				}
				if (Request.get_header_value("Content-Type") != std::string("multipart/form-data; boundary=") + Boundary)
				{
					Fail(Response, 400, "expected multipart/form-data; boundary=ATLBoundary");
					return;
				}
				std::string JsonPart, AudioPart;
				if (!SplitUpload(Request.body, JsonPart, AudioPart))
				{
					Fail(Response, 400, "the multipart body is not the upload's layout");
					return;
				}
				Json Attributes;
				if (!ReadEnvelope(JsonPart, "audioToLipSync", Attributes, Response))
				{
					return;
				}
				if (!Attributes.contains("atl") || !Attributes["atl"].is_object())
				{
					Fail(Response, 400, "the envelope has no atl attributes");
					return;
				}
				FDecodedAudio Audio;
				// DecodeUpload gets the response to fill in its own error, so a false result needs
				// only a return.
				if (!DecodeUpload(AudioPart, Audio, Response))
				{
					return;
				}
				const Json Animation = MakeAnimation(Audio, Fps);
				if (!bStream)
				{
					Response.set_content(Animation.dump(), "application/json");
					return;
				}
				// One whole reply object per chunk of frames, written apart.
				auto Chunks = std::make_shared<std::vector<std::string>>();
				const Json& Frames = Animation["frames"];
				// With 25 frames and ChunkFrames at 10 the pieces hold 10, 10 and 5 frames.
				// Without frames there are no pieces, and the stream ends at once.
				for (size_t First = 0; First < Frames.size(); First += size_t(ChunkFrames))
				{
					// Copying the animation keeps its other fields in every piece, so each one can
					// be parsed on its own.
					Json Chunk = Animation;
					Chunk["frames"] = Json::array();
					for (size_t f = First; f < std::min(Frames.size(), First + size_t(ChunkFrames)); ++f)
					{
						Chunk["frames"].push_back(Frames[f]);
					}
					Chunks->push_back(Chunk.dump());
				}
				// The provider runs after Upload has returned, once per piece. The position and
				// the pieces are therefore shared pointers held by the lambda instead of locals.
				auto Next = std::make_shared<size_t>(0);
				Response.set_chunked_content_provider("application/json", [this, Chunks, Next](size_t, httplib::DataSink& Sink) {
					// With CutAfter at 2 and three pieces, two go out whole, then half of the
					// third. If there are no more pieces than CutAfter, this never applies and the
					// stream ends normally.
					if (CutAfter >= 0 && *Next >= size_t(CutAfter) && *Next < Chunks->size())
					{
						// A cut stream: half a chunk, then the connection ends without the last piece.
						const std::string& Chunk = (*Chunks)[*Next];
						Sink.write(Chunk.data(), Chunk.size() / 2);
						// Returning false makes httplib drop the connection without the closing
						// chunk, which is how the client can tell a cut stream from a finished
						// one.
						return false;
					}
					if (*Next >= Chunks->size())
					{
						// Sends the closing chunk; without it the client would go on waiting for
						// data.
						Sink.done();
						return true;
					}
					// No pause before the first piece. Waiting on the host instead of sleeping
					// lets a shutdown interrupt the pause, and the stream is then abandoned. The
					// setting is in milliseconds, the wait in seconds: 30 becomes 0.03.
					if (PauseMs > 0 && *Next > 0 && Host.WaitForStop(PauseMs / 1000.0))
					{
						return false;
					}
					// Next moves on as the piece is taken, so the following call continues with
					// the one after it.
					const std::string& Chunk = (*Chunks)[(*Next)++];
					return Sink.write(Chunk.data(), Chunk.size());
				});
			}

			void Chat(const httplib::Request& Request, httplib::Response& Response)
			{
				Json Attributes;
				if (!ReadJsonRequest(Request, Response, "chat", Attributes))
				{
					return;
				}
				if (!Attributes.contains("chat") || !Attributes["chat"].is_object())
				{
					Fail(Response, 400, "the envelope has no chat attributes");
					return;
				}
				Response.set_content(Json{{"reply", ChatReply(Attributes["chat"])}}.dump(), "application/json");
			}

			void Speech(const httplib::Request& Request, httplib::Response& Response)
			{
				Json Attributes;
				if (!ReadJsonRequest(Request, Response, "textToSpeech", Attributes))
				{
					return;
				}
				if (!Attributes.contains("tts") || !Attributes["tts"].is_object())
				{
					Fail(Response, 400, "the envelope has no tts attributes");
					return;
				}
				std::string Wav;
				if (!Speak(Attributes["tts"].value("text", std::string()), Wav))
				{
					Fail(Response, 500, "synthesis failed");
					return;
				}
				Response.set_content(Wav, "audio/wav");
			}

			// chat, tts, atl by mode: the chat reply is what is spoken when there is one.
			void Combo(const httplib::Request& Request, httplib::Response& Response)
			{
				Json Attributes;
				if (!ReadJsonRequest(Request, Response, "combo", Attributes))
				{
					return;
				}
				const bool bChat = Attributes.contains("chat") && Attributes["chat"].is_object();
				const bool bSpeech = Attributes.contains("tts") && Attributes["tts"].is_object();
				const bool bAtl = Attributes.contains("atl") && Attributes["atl"].is_object();
				// Needed even with a chat part, whose reply replaces the tts text but not the
				// requirement for the attributes.
				if (!bSpeech)
				{
					Fail(Response, 400, "a combined request speaks: it needs tts attributes");
					return;
				}
				std::vector<std::pair<std::string, std::string>> Entries;
				std::string Text = Attributes["tts"].value("text", std::string());
				if (bChat)
				{
					// From here on the reply is the text to speak, so "response.json" and
					// "input.wav" say the same thing.
					Text = ChatReply(Attributes["chat"]);
					Entries.emplace_back("response.json", Json{{"reply", Text}}.dump());
				}
				std::string Wav;
				if (!Speak(Text, Wav))
				{
					Fail(Response, 500, "synthesis failed");
					return;
				}
				Entries.emplace_back("input.wav", Wav);
				if (bAtl)
				{
					// The animation is made from the very WAV bytes stored as "input.wav", so its
					// frames match the audio the client receives.
					FDecodedAudio Audio;
					std::string Why;
					DecodeWav(Wav, Audio, Why);
					Entries.emplace_back("output.json", MakeAnimation(Audio, Fps).dump());
				}
				// Added last, and MakeZip overwrites equal names: an extra entry called
				// "output.json" replaces the generated one.
				for (const auto& Extra : ExtraEntries)
				{
					Entries.push_back(Extra);
				}
				std::string Zip;
				if (!MakeZip(Entries, Zip))
				{
					Fail(Response, 500, "archive failed");
					return;
				}
				Response.set_content(Zip, "application/zip");
			}

			FGuestTokens Tokens;
			// These settings and ExtraEntries are written only in the constructor, so handlers on
			// several threads read them without a lock.
			int Fps = 30;
			int ChunkFrames = 10;
			int PauseMs = 30;
			// Negative means no cut; 0 cuts inside the very first piece.
			int CutAfter = -1;
			std::vector<std::pair<std::string, std::string>> ExtraEntries;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("vendor", [](const FServiceContext& Context) { return std::make_unique<FVendorService>(Context); });
}
