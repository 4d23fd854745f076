// The session's JSON report (what tests read) and the list of files a user
// may want to look at afterwards, made from what the driver did and saw.
#pragma once

#include "DriverConsole.h"
#include "FacePlot.h"
#include "SessionWatch.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ZARUDriver
{
	// What the driver itself knows of the run, beside what it watched.
	struct FRunRecord
	{
		std::string ScriptPath;
		std::string ProjectDir;
		int ExitCode = 1;
		std::string FailReason;
		int FailLine = 0;
		std::vector<nlohmann::json> StepRecords;
		std::string LoginAccount;
		bool bLoggedIn = false;
		// Files the client reported it could not write: {what, path}.
		std::vector<nlohmann::json> WriteFailures;
		// The say and capture steps.
		std::vector<nlohmann::json> Spoken;
		std::vector<nlohmann::json> Captures;
		bool bServerKilled = false;
		bool bServerExitKnown = false;
		int ServerExitCode = -1;
		// The picture of the face following the voice, when one was written.
		std::string FacePicture;
	};

	nlohmann::json BuildReport(const FRunRecord& Run, const FSessionWatch& Watch, const nlohmann::json& Tutoria, const nlohmann::json& Vendor);
	// The sentences that played, in play order, as the picture draws them.
	std::vector<FPlotSentence> PlotSentences(const FSessionWatch& Watch);
	// Where each result file is, as the report names them.
	void PrintFiles(FConsole& Console, const nlohmann::json& Report);
}
