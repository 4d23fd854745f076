/*
 * Holds the factories by kind in one map, built on first use so registration works in whatever
 * order source files initialise.
 */
#include "Service.h"

namespace LocalCloud
{
	FServiceRegistry& FServiceRegistry::Get()
	{
		static FServiceRegistry Registry;
		return Registry;
	}

	bool FServiceRegistry::Register(const std::string& Kind, FServiceFactory Factory)
	{
		// A kind already present keeps its first factory, and the result is false.
		return Factories.emplace(Kind, std::move(Factory)).second;
	}

	const FServiceFactory* FServiceRegistry::Find(const std::string& Kind) const
	{
		const auto It = Factories.find(Kind);
		return It == Factories.end() ? nullptr : &It->second;
	}

	std::vector<std::string> FServiceRegistry::Kinds() const
	{
		std::vector<std::string> Names;
		for (const auto& Entry : Factories)
		{
			Names.push_back(Entry.first);
		}
		return Names;
	}
}
