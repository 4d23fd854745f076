/*
 * Turns JSON rules into a list of failure rules and picks the one that applies to a request.
 * Replace parses the entries through FFailureRule::FromJson into a separate list and swaps that in
 * under the mutex, so a bad script leaves the old one active. Find walks the list in order under
 * the same mutex and hands out a copy of the first match, while ToJson gives back the JSON the
 * rules came from.
 */
#include "FailureScript.h"

#include <strings.h>

namespace LocalCloud
{
	namespace
	{
		bool IsAny(const std::string& Pattern)
		{
			return Pattern.empty() || Pattern == "*";
		}

		// An absent key succeeds and leaves Out alone, so the caller's default stands; a key
		// present as null is an error.
		bool ReadString(const Json& Value, const char* Key, std::string& Out, std::string& Error)
		{
			if (!Value.contains(Key))
			{
				return true;
			}
			if (!Value[Key].is_string())
			{
				Error = std::string("\"") + Key + "\" must be a string";
				return false;
			}
			Out = Value[Key].get<std::string>();
			return true;
		}
	}

	bool FFailureRule::Matches(const std::string& InService, const std::string& InMethod, const std::string& InPath) const
	{
		if (!IsAny(Service) && Service != InService)
		{
			return false;
		}
		// "post" in a rule matches a POST request, while service and path are compared
		// case-sensitively.
		if (!IsAny(Method) && strcasecmp(Method.c_str(), InMethod.c_str()) != 0)
		{
			return false;
		}
		if (IsAny(Path))
		{
			return true;
		}
		if (Path.back() == '*')
		{
			return InPath.compare(0, Path.size() - 1, Path, 0, Path.size() - 1) == 0;
		}
		return Path == InPath;
	}

	bool FFailureRule::FromJson(const Json& Value, FFailureRule& Out, std::string& Error)
	{
		if (!Value.is_object())
		{
			Error = "a rule must be an object";
			return false;
		}
		FFailureRule Rule;
		std::string Action;
		// The chain stops at the first bad field. A missing action passes here, stays empty and
		// ends as an unknown action below.
		if (!ReadString(Value, "service", Rule.Service, Error) || !ReadString(Value, "method", Rule.Method, Error)
			|| !ReadString(Value, "path", Rule.Path, Error) || !ReadString(Value, "action", Action, Error)
			|| !ReadString(Value, "body", Rule.Body, Error) || !ReadString(Value, "content_type", Rule.ContentType, Error))
		{
			return false;
		}
		if (Action == "refuse")
		{
			Rule.Action = EFailureAction::Refuse;
		}
		else if (Action == "stall")
		{
			Rule.Action = EFailureAction::Stall;
		}
		else if (Action == "status")
		{
			Rule.Action = EFailureAction::Status;
		}
		else if (Action == "malformed")
		{
			Rule.Action = EFailureAction::Malformed;
			Rule.Status = 200;
			if (!Value.contains("body"))
			{
				Rule.Body = "{\"malformed\": [1, 2";
			}
			if (!Value.contains("content_type"))
			{
				Rule.ContentType = "application/json";
			}
		}
		else if (Action == "cut" || Action == "slow")
		{
			// Both are Status answers that differ in delivery. These defaults are set before the
			// optional fields below are read, so a given status or seconds wins.
			Rule.Action = EFailureAction::Status;
			Rule.BodyDelivery = Action == "cut" ? EFailureBody::Cut : EFailureBody::Slow;
			Rule.Status = 200;
			Rule.Seconds = Action == "slow" ? 0.05 : 0.0;
		}
		else
		{
			Error = "unknown action \"" + Action + "\" (refuse, stall, status, malformed, cut, slow)";
			return false;
		}
		if (Value.contains("status"))
		{
			if (!Value["status"].is_number_integer() || Value["status"].get<int>() < 100 || Value["status"].get<int>() > 599)
			{
				Error = "\"status\" must be an HTTP status code";
				return false;
			}
			Rule.Status = Value["status"].get<int>();
		}
		if (Value.contains("seconds"))
		{
			if (!Value["seconds"].is_number())
			{
				Error = "\"seconds\" must be a number";
				return false;
			}
			// Zero and negative values are accepted: a stall then lasts until the program stops,
			// and a slow body goes out without pauses.
			Rule.Seconds = Value["seconds"].get<double>();
		}
		if (Value.contains("piece_bytes"))
		{
			if (!Value["piece_bytes"].is_number_integer() || Value["piece_bytes"].get<int>() < 1)
			{
				Error = "\"piece_bytes\" must be a positive integer";
				return false;
			}
			Rule.PieceBytes = Value["piece_bytes"].get<int>();
		}
		Rule.Source = Value;
		Out = std::move(Rule);
		return true;
	}

	bool FFailureScript::Replace(const Json& Given, std::string& Error)
	{
		const Json* List = &Given;
		if (Given.is_object() && Given.contains("script"))
		{
			List = &Given["script"];
		}
		if (!List->is_array())
		{
			Error = "the script must be an array of rules";
			return false;
		}
		// Parsed before the lock is taken, so requests looking up rules do not wait for it. An
		// empty array clears the script.
		std::vector<FFailureRule> NewRules;
		for (const Json& Value : *List)
		{
			FFailureRule Rule;
			if (!FFailureRule::FromJson(Value, Rule, Error))
			{
				return false;
			}
			NewRules.push_back(std::move(Rule));
		}
		std::lock_guard Lock(Mutex);
		Rules = std::move(NewRules);
		return true;
	}

	std::optional<FFailureRule> FFailureScript::Find(const std::string& Service, const std::string& Method, const std::string& Path) const
	{
		std::lock_guard Lock(Mutex);
		for (const FFailureRule& Rule : Rules)
		{
			if (Rule.Matches(Service, Method, Path))
			{
				return Rule;
			}
		}
		return std::nullopt;
	}

	Json FFailureScript::ToJson() const
	{
		std::lock_guard Lock(Mutex);
		Json List = Json::array();
		for (const FFailureRule& Rule : Rules)
		{
			List.push_back(Rule.Source);
		}
		return List;
	}
}
