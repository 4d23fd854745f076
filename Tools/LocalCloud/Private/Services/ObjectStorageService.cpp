// "object_storage": a bucket-less object store in memory, keyed by the
// decoded request path. What content's HTTP request library talks to.
//   GET    /<key>      the object (200) or 404; a key ending in "/" lists the
//                      objects under it: {"objects": [{"key", "size"}]} in key order
//   PUT    /<key>      stores the body under the key: {"key", "size"}
//   POST   /<key>      stores a non-empty body under the key; answers what
//                      arrived: {"key", "query", "size"}
//   DELETE /<key>      forgets the object: 204 whether it was there or not
// Config: "objects": {"/key": "text"} stored at start.
// Every request is recorded (raw target, headers, body) and scripted by the
// host; "cut" and "slow" answers come from the failure script as well.
#include "HttpService.h"

#include <map>
#include <mutex>

namespace LocalCloud
{
	namespace
	{
		struct FStoredObject
		{
			std::string Bytes;
			std::string ContentType;
		};

		class FObjectStorageService : public FHttpService
		{
		public:
			explicit FObjectStorageService(const FServiceContext& Context)
				: FHttpService(Context)
			{
				if (Config.contains("objects") && Config["objects"].is_object())
				{
					for (const auto& [Key, Value] : Config["objects"].items())
					{
						if (Value.is_string())
						{
							Objects[Key] = FStoredObject{Value.get<std::string>(), "application/octet-stream"};
						}
					}
				}
			}

		protected:
			void RegisterRoutes() override
			{
				Route("GET", "/.*", [this](const httplib::Request& Request, httplib::Response& Response) {
					std::lock_guard Lock(Mutex);
					if (Request.path.back() == '/')
					{
						Json List = Json::array();
						for (auto It = Objects.lower_bound(Request.path); It != Objects.end() && It->first.rfind(Request.path, 0) == 0; ++It)
						{
							List.push_back({{"key", It->first}, {"size", It->second.Bytes.size()}});
						}
						Response.set_content(Json{{"objects", List}}.dump(), "application/json");
						return;
					}
					const auto Found = Objects.find(Request.path);
					if (Found == Objects.end())
					{
						Response.status = 404;
						Response.set_content(Json{{"error", "NoSuchKey"}, {"key", Request.path}}.dump(), "application/json");
						return;
					}
					Response.set_content(Found->second.Bytes, "application/octet-stream");
				});
				Route("PUT", "/.*", [this](const httplib::Request& Request, httplib::Response& Response) {
					Store(Request);
					Response.set_content(Json{{"key", Request.path}, {"size", Request.body.size()}}.dump(), "application/json");
				});
				Route("POST", "/.*", [this](const httplib::Request& Request, httplib::Response& Response) {
					if (!Request.body.empty())
					{
						Store(Request);
					}
					const std::size_t QueryStart = Request.target.find('?');
					const std::string Query = QueryStart == std::string::npos ? std::string() : Request.target.substr(QueryStart + 1);
					Response.set_content(Json{{"key", Request.path}, {"query", Query}, {"size", Request.body.size()}}.dump(), "application/json");
				});
				Route("DELETE", "/.*", [this](const httplib::Request& Request, httplib::Response& Response) {
					std::lock_guard Lock(Mutex);
					Objects.erase(Request.path);
					Response.status = 204;
				});
			}

		private:
			void Store(const httplib::Request& Request)
			{
				std::lock_guard Lock(Mutex);
				Objects[Request.path] = FStoredObject{Request.body, Request.get_header_value("Content-Type")};
			}

			std::mutex Mutex;
			std::map<std::string, FStoredObject> Objects;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("object_storage", [](const FServiceContext& Context) { return std::make_unique<FObjectStorageService>(Context); });
}
