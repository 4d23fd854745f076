// ZARUDriver: the client program with a session script run through it.
//
//   ZARUDriver -ProjectDir=<dir>/ -Script=<file> [-Report=<file.json>] [engine arguments]
//
// Exit code 0 when every step succeeded, 1 when a step failed or timed out
// (the reason on stderr and in the report), 2 when the script cannot be read
// or does not parse (with its line number).
#include "DriverScript.h"
#include "SessionDriver.h"

#include "LaunchEngineLoop.h"
#include "Logging/LogSinks.h"
#include "VeskThreadManage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
	// The value of -Name=value (a value may be quoted), or empty.
	std::string Argument(int ArgC, char** ArgV, const std::string& Name)
	{
		const std::string Prefix = "-" + Name + "=";
		for (int i = 1; i < ArgC; ++i)
		{
			std::string Arg = ArgV[i];
			if (Arg.rfind(Prefix, 0) == 0)
			{
				Arg = Arg.substr(Prefix.size());
				if (Arg.size() >= 2 && Arg.front() == '"' && Arg.back() == '"')
				{
					Arg = Arg.substr(1, Arg.size() - 2);
				}
				return Arg;
			}
		}
		return std::string();
	}

	// The engine's rule: -ProjectDir=, else two folders above the program's own.
	std::string ProjectFolder(int ArgC, char** ArgV)
	{
		const std::string Given = Argument(ArgC, ArgV, "ProjectDir");
		std::error_code Error;
		const fs::path Self = fs::read_symlink("/proc/self/exe", Error);
		const fs::path Base = Self.parent_path();
		if (!Given.empty())
		{
			return fs::absolute(Base / Given, Error).lexically_normal().string();
		}
		return (Base / ".." / "..").lexically_normal().string();
	}
}

int main(int ArgC, char** ArgV)
{
	const std::string ScriptPath = Argument(ArgC, ArgV, "Script");
	const std::string ReportPath = Argument(ArgC, ArgV, "Report");
	if (ScriptPath.empty())
	{
		std::fprintf(stderr, "usage: ZARUDriver -ProjectDir=<dir>/ -Script=<file> [-Report=<file.json>] [engine arguments]\n");
		return 2;
	}
	std::ifstream In(ScriptPath, std::ios::binary);
	if (!In.is_open())
	{
		std::fprintf(stderr, "ZARUDriver: cannot read the script %s\n", ScriptPath.c_str());
		return 2;
	}
	std::stringstream Text;
	Text << In.rdbuf();
	ZARUDriver::FScript Script;
	ZARUDriver::FParseError Error;
	if (!ZARUDriver::ParseScript(Text.str(), Script, Error))
	{
		std::fprintf(stderr, "%s:%d: %s\n", ScriptPath.c_str(), Error.Line, Error.Message.c_str());
		return 2;
	}

	const std::string ProjectDir = ProjectFolder(ArgC, ArgV);
	bool bVoice = false;
	for (const ZARUDriver::FStep& Step : Script.Steps)
	{
		bVoice = bVoice || Step.Kind == ZARUDriver::EStepKind::Voice;
	}
	// Set before anything starts: the local server the client starts inherits it,
	// and each voice step puts its WAV into this file before the button is pressed.
	if (bVoice)
	{
		setenv("VESK_MIC_FILE", ZARUDriver::FSessionDriver::MicrophoneFile(ProjectDir).c_str(), 1);
	}

	// The session is what this program prints: the engine's lines stay in its
	// log file, and what the child programs print goes to a file beside it.
	std::error_code FolderError;
	const fs::path Logs = fs::path(ProjectDir) / "Saved" / "Logs";
	fs::create_directories(Logs, FolderError);
	std::fflush(stdout);
	const int Console = dup(STDOUT_FILENO);
	FILE* Out = Console >= 0 ? fdopen(Console, "w") : nullptr;
	if (!Out)
	{
		Out = stdout;
	}
	else
	{
		const std::string ChildLog = (Logs / "ZARUDriver-programs.log").string();
		const int Child = open(ChildLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
		if (Child >= 0)
		{
			dup2(Child, STDOUT_FILENO);
			close(Child);
		}
	}
	FVeskLogSinks::SetConsoleEnabled(false);

	std::fprintf(Out, "== ZARUDriver: %s in %s\n", ScriptPath.c_str(), ProjectDir.c_str());
	std::fflush(Out);
	ZARUDriver::FSessionDriver Driver(std::move(Script), ScriptPath, ReportPath, Out);
	Driver.Install();
	const int EngineCode = VeskEngineMain(ArgC, ArgV);
	// Its timers go while the program is still whole, not among the static destructors.
	FVeskThreadManage::Destroy();
	const int Code = Driver.Finish(EngineCode);
	std::fflush(Out);
	return Code;
}
