// Switches LC_NUMERIC to a locale whose decimal separator is a comma, for
// tests that prove number formatting and parsing ignore the process locale.
// When no such locale is installed, one is compiled with localedef into a
// temporary folder and found through LOCPATH.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class FScopedCommaLocale
{
public:
	FScopedCommaLocale()
	{
		const char* Previous = std::setlocale(LC_NUMERIC, nullptr);
		Saved = Previous ? Previous : "C";
		if (!TrySet())
		{
			BuildPrivateLocale();
			TrySet();
		}
	}
	~FScopedCommaLocale()
	{
		std::setlocale(LC_NUMERIC, Saved.c_str());
		if (!Folder.empty())
		{
			std::error_code Ignored;
			std::filesystem::remove_all(Folder, Ignored);
		}
	}
	bool IsActive() const { return bActive; }

private:
	bool TrySet()
	{
		for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
		{
			if (std::setlocale(LC_NUMERIC, Name) && std::localeconv()->decimal_point[0] == ',')
			{
				bActive = true;
				return true;
			}
		}
		return false;
	}

	void BuildPrivateLocale()
	{
		Folder = std::filesystem::path(testing::TempDir()) / ("vesk-locale-" + std::to_string(getpid()));
		std::filesystem::create_directories(Folder);
		const std::string Target = (Folder / "de_DE.UTF-8").string();
		const char* Args[] = {"localedef", "--no-archive", "-c", "-i", "de_DE", "-f", "UTF-8", Target.c_str(), nullptr};
		pid_t Pid = 0;
		if (posix_spawnp(&Pid, "localedef", nullptr, nullptr, const_cast<char* const*>(Args), environ) != 0)
		{
			return;
		}
		int Status = 0;
		waitpid(Pid, &Status, 0);
		setenv("LOCPATH", Folder.c_str(), 1);
	}

	std::string Saved;
	std::filesystem::path Folder;
	bool bActive = false;
};
