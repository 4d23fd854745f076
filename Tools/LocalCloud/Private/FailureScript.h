#pragma once

#include "Service.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace LocalCloud
{
	enum class EFailureAction
	{
		Refuse,    // close the connection without any answer
		Stall,     // hold the request for Seconds (or until the program stops), then answer normally
		Status,    // answer Status with Body
		Malformed, // answer Status (200 unless given) with a body the client cannot parse
	};

	// How the body of a Status answer goes out ("cut" and "slow" are Status
	// answers, 200 unless given).
	enum class EFailureBody
	{
		Whole,
		Cut,  // all of Body announced, half of it sent, then the connection closed
		Slow, // Body in pieces of PieceBytes, Seconds apart
	};

	// One line of the failure script, as JSON:
	//   {"service": "echo", "method": "POST", "path": "/v1/*", "action": "status",
	//    "status": 500, "body": "boom", "content_type": "text/plain", "seconds": 2, "piece_bytes": 1}
	// "service" and "method" absent or "*" match any; "path" absent or "*" matches
	// any, a trailing "*" matches by prefix, otherwise the path must be equal.
	// "seconds" (stall) absent or <= 0 stalls until the program stops.
	struct FFailureRule
	{
		std::string Service = "*";
		std::string Method = "*";
		std::string Path = "*";
		EFailureAction Action = EFailureAction::Status;
		int Status = 500;
		std::string Body;
		std::string ContentType = "text/plain";
		double Seconds = 0.0;
		EFailureBody BodyDelivery = EFailureBody::Whole;
		int PieceBytes = 1;
		Json Source; // the rule as given, for reading the script back

		bool Matches(const std::string& InService, const std::string& InMethod, const std::string& InPath) const;

		// Reads one rule; false with Error set when the rule is not understood.
		static bool FromJson(const Json& Value, FFailureRule& Out, std::string& Error);
	};

	// The failure script of the whole program; the first matching rule wins.
	class FFailureScript
	{
	public:
		// Accepts a JSON array of rules (or {"script": [...]}) and replaces the
		// script only when every rule was understood.
		bool Replace(const Json& Rules, std::string& Error);
		std::optional<FFailureRule> Find(const std::string& Service, const std::string& Method, const std::string& Path) const;
		Json ToJson() const;

	private:
		mutable std::mutex Mutex;
		std::vector<FFailureRule> Rules;
	};
}
