// "lipsync": the cloud audio-to-lip-sync service. Hands out guest tokens and
// answers an upload of WAV audio with blend-shape frames whose jaw and mouth
// follow the loudness of that audio, so a face driven by them visibly speaks.
//
// Config entry: {"kind": "lipsync", "port": 0, "fps": 30, "token": "..."}
// (fps defaults to 30; without "token" each guest-token request draws a new
// random one). Uploads must carry a token this service issued (or the
// configured one) in "Authorization", else 401.
#include "HttpService.h"
#include "Lipsync/LipsyncAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace LocalCloud
{
	namespace
	{
		using namespace Lipsync;

		class FLipsyncService : public FHttpService
		{
		public:
			explicit FLipsyncService(const FServiceContext& Context)
				: FHttpService(Context)
				, Tokens(Config.value("token", std::string()))
			{
				Fps = Config.value("fps", 30);
			}

		protected:
			void RegisterRoutes() override
			{
				Route("POST", "/dh/api/v1/guest-token", [this](const httplib::Request& Request, httplib::Response& Response) {
					Response.set_content(Json{{"token", Tokens.Issue()}}.dump(), "application/json");
				});
				for (const char* Path : {"/dh/api/v2/atl", "/dh/api/v1/atl_stream"})
				{
					Route("POST", Path, [this](const httplib::Request& Request, httplib::Response& Response) { Upload(Request, Response); });
				}
			}

		private:
			void Upload(const httplib::Request& Request, httplib::Response& Response)
			{
				if (!Tokens.IsIssued(Request.get_header_value("Authorization")))
				{
					Fail(Response, 401, "unknown guest token");
					return;
				}
				const std::string ContentType = Request.get_header_value("Content-Type");
				const std::string BoundaryMark = "boundary=";
				const size_t At = ContentType.find(BoundaryMark);
				if (ContentType.rfind("multipart/form-data", 0) != 0 || At == std::string::npos)
				{
					Fail(Response, 400, "expected multipart/form-data with a boundary");
					return;
				}
				const std::string Boundary = ContentType.substr(At + BoundaryMark.size());
				// cpp-httplib may already have split a multipart body into files.
				std::string JsonPart, AudioPart;
				const bool bFromFiles = Request.body.empty() && Request.has_file("json") && Request.has_file("audio");
				if (bFromFiles)
				{
					JsonPart = Request.get_file_value("json").content;
					AudioPart = Request.get_file_value("audio").content;
				}
				else if (!FindPart(Request.body, Boundary, "json", JsonPart) || !FindPart(Request.body, Boundary, "audio", AudioPart))
				{
					Fail(Response, 400, "multipart body needs the parts json and audio");
					return;
				}
				const Json Envelope = Json::parse(JsonPart, nullptr, false);
				if (Envelope.is_discarded() || !Envelope.contains("data") || !Envelope.contains("meta"))
				{
					Fail(Response, 400, "json part is not the request envelope");
					return;
				}
				FDecodedAudio Audio;
				if (!DecodeUpload(AudioPart, Audio, Response))
				{
					return;
				}
				Response.set_content(MakeAnimation(Audio, std::max(1, Fps)).dump(), "application/json");
			}

			int Fps = 30;
			FGuestTokens Tokens;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("lipsync", [](const FServiceContext& Context) { return std::make_unique<FLipsyncService>(Context); });
}
