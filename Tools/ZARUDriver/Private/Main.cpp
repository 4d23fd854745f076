// ZARUDriver: the client program with a session script run through it.
//
//   ZARUDriver -ProjectDir=<dir>/ -Script=<file> [-Report=<file.json>] [-ScriptFolder=<dir>] [engine flags]
//
// The script is checked whole before anything starts: every line that does
// not parse and every file it names that does not exist is reported with its
// line. Exit code 0 when every step succeeded, 1 when a step failed or timed
// out (the reason on stderr and in the report), 2 when the script cannot be
// read or is not right, or for an unknown flag.
#include "DriverScript.h"
#include "SessionDriver.h"

#include "LaunchEngineLoop.h"
#include "Logging/LogSinks.h"
#include "VeskThreadManage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

	// The engine's rule: -ProjectDir= (from where the program was started),
	// else two folders above the program's own.
	std::string ProjectFolder(int ArgC, char** ArgV)
	{
		const std::string Given = Argument(ArgC, ArgV, "ProjectDir");
		std::error_code Error;
		if (!Given.empty())
		{
			return fs::absolute(Given, Error).lexically_normal().string();
		}
		const fs::path Self = fs::read_symlink("/proc/self/exe", Error);
		return (Self.parent_path() / ".." / "..").lexically_normal().string();
	}

	FVeskProgramFlags DriverFlags()
	{
		FVeskProgramFlags Flags;
		Flags.Program = "ZARUDriver";
		Flags.Usage = "-Script=<file> [-ProjectDir=<dir>/] [-Report=<file.json>] [flags]";
		Flags.About = "The client with a session script run through it: it plays the user (signs in, asks, speaks, closes)\n"
					  "and prints the session. Exit code 0 when every step succeeded, 1 when one failed, 2 when the\n"
					  "script is not right (every faulty line is named) or for an unknown flag.";
		Flags.Add("-Script=", "the session script (see Tools/ZARUDriver/README.md), relative to the current folder")
			.Add("-Report=", "where the JSON report goes, relative to the current folder")
			.Add("-ScriptFolder=", "the folder the script's relative files are taken from (default the script's own folder)")
			.Add(VeskEngineProgramFlags());
		return Flags;
	}
}

int main(int ArgC, char** ArgV)
{
	if (const int Code = DriverFlags().Check(ArgC, ArgV); Code >= 0)
	{
		return Code;
	}
	std::error_code PathError;
	const std::string ScriptArgument = Argument(ArgC, ArgV, "Script");
	if (ScriptArgument.empty())
	{
		std::fprintf(stderr, "ZARUDriver: -Script=<file> is required (ZARUDriver --help lists the flags)\n");
		return 2;
	}
	const std::string ScriptPath = fs::absolute(ScriptArgument, PathError).lexically_normal().string();
	const std::string ReportArgument = Argument(ArgC, ArgV, "Report");
	const std::string ReportPath = ReportArgument.empty() ? std::string() : fs::absolute(ReportArgument, PathError).lexically_normal().string();
	std::ifstream In(ScriptPath, std::ios::binary);
	if (!In.is_open())
	{
		std::fprintf(stderr, "ZARUDriver: cannot read the script %s\n", ScriptPath.c_str());
		return 2;
	}
	std::stringstream Text;
	Text << In.rdbuf();
	ZARUDriver::FScript Script;
	std::vector<ZARUDriver::FParseError> Errors;
	ZARUDriver::ParseWholeScript(Text.str(), Script, Errors);
	std::string FileFolder = Argument(ArgC, ArgV, "ScriptFolder");
	FileFolder = FileFolder.empty() ? fs::path(ScriptPath).parent_path().string() : fs::absolute(FileFolder, PathError).string();
	ZARUDriver::CheckScriptFiles(Script, FileFolder, Errors);
	if (!Errors.empty())
	{
		std::stable_sort(Errors.begin(), Errors.end(), [](const auto& A, const auto& B) { return A.Line < B.Line; });
		for (const ZARUDriver::FParseError& Error : Errors)
		{
			std::fprintf(stderr, "%s:%d: %s\n", ScriptPath.c_str(), Error.Line, Error.Message.c_str());
		}
		std::fprintf(stderr, "ZARUDriver: the script has %zu fault(s); nothing was started\n", Errors.size());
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
