#pragma once

#include "Host.h"
#include "Service.h"

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace LocalCloud
{
	// Base of every HTTP service: one cpp-httplib server on 127.0.0.1 whose
	// routes are wrapped so that each request is recorded and the failure
	// script is applied before the service's own handler runs. A request that
	// matches no route is recorded too and answered 404.
	class FHttpService : public IService
	{
	public:
		// bScripted false: neither recorded nor scripted (the control service).
		FHttpService(const FServiceContext& Context, bool bInScripted = true);
		~FHttpService() override;

		int Start(int Port) override;
		void Stop() override;

	protected:
		// Adds the service's routes with Route(); called once by Start.
		virtual void RegisterRoutes() = 0;

		// Method: "GET" (also answers HEAD), "POST", "PUT", "PATCH", "DELETE", "OPTIONS".
		// Pattern: a regular expression over the path, as cpp-httplib takes it.
		void Route(const std::string& Method, const std::string& Pattern, httplib::Server::Handler Handler);

		FHost& Host;
		const std::string Name;
		const Json Config;
		httplib::Server Server;

	private:
		// Applies a matching failure rule; true when the request is answered (or dropped).
		bool ApplyFailureScript(const httplib::Request& Request, httplib::Response& Response);
		void RecordRequest(const httplib::Request& Request);

		const bool bScripted;
		int BoundPort = 0;
		std::atomic<bool> bListenEnded{false};
		std::thread ListenThread;
	};

	// Closes the connection Request came on without answering it. cpp-httplib
	// owns the socket and closes it later; we only shut it down, so the peer
	// sees the connection end with no byte of an answer.
	bool DropConnection(const httplib::Request& Request);

	// cpp-httplib adds the peer's and our address as headers of its own; they
	// were not sent and are left out of records and echoes.
	bool IsPeerAddressHeader(const std::string& Name);
}
