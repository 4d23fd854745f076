#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace LocalCloud
{
	using Json = nlohmann::ordered_json;

	class FHost;

	// One listener of the local cloud (an HTTP server, later also UDP peers).
	class IService
	{
	public:
		virtual ~IService() = default;

		// Opens the listener on 127.0.0.1 at Port (0: any free port) and starts
		// serving on threads of its own. Returns the bound port, 0 on failure.
		// Connections must be accepted (queued at least) once this returns,
		// because the ports file announces the port right after.
		virtual int Start(int Port) = 0;

		// Stops serving and joins the service's threads. Called once, after the
		// host has raised its stop flag (so stalled handlers are already woken).
		virtual void Stop() = 0;
	};

	// What a service factory gets: its instance name, its entry of the config
	// file ({"kind": ..., "port": ..., anything the service reads itself}) and
	// the host that keeps records, the failure script and the stop flag.
	struct FServiceContext
	{
		std::string Name;
		Json Config;
		FHost& Host;
	};

	using FServiceFactory = std::function<std::unique_ptr<IService>(const FServiceContext&)>;

	// Service kinds by name. Each service source file registers its kind with
	// LOCALCLOUD_REGISTER_SERVICE at static initialisation.
	class FServiceRegistry
	{
	public:
		static FServiceRegistry& Get();

		bool Register(const std::string& Kind, FServiceFactory Factory);
		const FServiceFactory* Find(const std::string& Kind) const;
		std::vector<std::string> Kinds() const;

	private:
		std::map<std::string, FServiceFactory> Factories;
	};
}

#define LOCALCLOUD_CONCAT_INNER(A, B) A##B
#define LOCALCLOUD_CONCAT(A, B) LOCALCLOUD_CONCAT_INNER(A, B)

// Registers a service kind: LOCALCLOUD_REGISTER_SERVICE("echo", [](const FServiceContext& C) { ... });
#define LOCALCLOUD_REGISTER_SERVICE(Kind, Factory) \
	static const bool LOCALCLOUD_CONCAT(GLocalCloudServiceRegistered, __LINE__) = ::LocalCloud::FServiceRegistry::Get().Register(Kind, Factory)
