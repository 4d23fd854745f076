// "echo": answers every request with what it received, as JSON. It exists to
// exercise the host (records, failure script, ports) and for smoke tests.
#include "HttpService.h"

namespace LocalCloud
{
	namespace
	{
		class FEchoService : public FHttpService
		{
		public:
			using FHttpService::FHttpService;

		protected:
			void RegisterRoutes() override
			{
				// One route for each listed method, with a pattern that matches any path, so no
				// list of paths is needed.
				for (const char* Method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
				{
					Route(Method, ".*", [](const httplib::Request& Request, httplib::Response& Response) {
						Json Headers = Json::object();
						for (const auto& [Key, Value] : Request.headers)
						{
							if (!IsPeerAddressHeader(Key))
							{
								// Request.headers is a multimap: when a name comes twice, the
								// value read later replaces the earlier one.
								Headers[Key] = Value;
							}
						}
						// Starting from an empty object makes a request without parts answer {}
						// here; a default Json would be written as null.
						Json Files = Json::object();
						for (const auto& [Name, Part] : Request.files)
						{
							Files[Name] = {{"filename", Part.filename}, {"content_type", Part.content_type}, {"content", Part.content}};
						}
						const Json Answer = {
							{"method", Request.method},
							{"path", Request.path},
							{"target", Request.target},
							{"headers", Headers},
							{"body", Request.body},
							{"files", Files},
						};
						// Bytes that are not valid UTF-8, as in a binary body, come out as U+FFFD;
						// with its default error handling dump would throw on them.
						Response.set_content(Answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
					});
				}
			}
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("echo", [](const FServiceContext& Context) { return std::make_unique<FEchoService>(Context); });
}
