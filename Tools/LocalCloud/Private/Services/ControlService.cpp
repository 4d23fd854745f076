// "control": reads the records and changes the failure script while the
// program runs. Always started; neither recorded nor scripted itself.
//   GET    /control/ports                  {"services": {name: port}}
//   GET    /control/script                 {"script": [rules]}
//   POST   /control/script  [rules] or {"script": [rules]}: replaces the script (400 when a rule is not understood)
//   GET    /control/records[?service=name] {"records": [records in arrival order]}
//   DELETE /control/records                forgets the records kept in memory (files are kept)
#include "HttpService.h"

namespace LocalCloud
{
	namespace
	{
		void AnswerJson(httplib::Response& Response, const Json& Value, int Status = 200)
		{
			Response.status = Status;
			Response.set_content(Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
		}

		class FControlService : public FHttpService
		{
		public:
			explicit FControlService(const FServiceContext& Context)
				: FHttpService(Context, false)
			{
			}

		protected:
			void RegisterRoutes() override
			{
				Route("GET", "/control/ports", [this](const httplib::Request&, httplib::Response& Response) {
					AnswerJson(Response, Host.PortsJson());
				});
				Route("GET", "/control/script", [this](const httplib::Request&, httplib::Response& Response) {
					AnswerJson(Response, Json{{"script", Host.Script().ToJson()}});
				});
				Route("POST", "/control/script", [this](const httplib::Request& Request, httplib::Response& Response) {
					const Json Given = Json::parse(Request.body, nullptr, false);
					std::string Error;
					if (Given.is_discarded())
					{
						AnswerJson(Response, Json{{"error", "the body is not JSON"}}, 400);
					}
					else if (!Host.Script().Replace(Given, Error))
					{
						AnswerJson(Response, Json{{"error", Error}}, 400);
					}
					else
					{
						AnswerJson(Response, Json{{"script", Host.Script().ToJson()}});
					}
				});
				Route("GET", "/control/records", [this](const httplib::Request& Request, httplib::Response& Response) {
					AnswerJson(Response, Json{{"records", Host.Records().Get(Request.get_param_value("service"))}});
				});
				Route("DELETE", "/control/records", [this](const httplib::Request&, httplib::Response& Response) {
					Host.Records().Clear();
					AnswerJson(Response, Json::object());
				});
			}
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("control", [](const FServiceContext& Context) { return std::make_unique<FControlService>(Context); });
}
