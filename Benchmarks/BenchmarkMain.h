// The main of a benchmark program that prints its ratio lines after the run,
// one "ratio <name> <value>" line each, for the figures script to read.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

inline void PrintBenchmarkRatio(const std::string& Name, double Value)
{
	std::printf("ratio %-44s %8.3f\n", Name.c_str(), Value);
}

// The medians of two measures taken in turns, for a ratio that measures the
// code rather than the machine's other work: each of Rounds rounds takes one
// value of A and one of B, in alternating order, so a burst of load falls on
// both alike and the medians leave out the disturbed rounds.
inline std::pair<double, double> InterleavedMedians(int Rounds, const std::function<double()>& A, const std::function<double()>& B)
{
	std::vector<double> As, Bs;
	for (int Round = 0; Round < Rounds; ++Round)
	{
		if (Round % 2 == 0)
		{
			As.push_back(A());
			Bs.push_back(B());
		}
		else
		{
			Bs.push_back(B());
			As.push_back(A());
		}
	}
	const auto Median = [](std::vector<double>& Values) {
		std::sort(Values.begin(), Values.end());
		const size_t Mid = Values.size() / 2;
		return Values.size() % 2 ? Values[Mid] : (Values[Mid - 1] + Values[Mid]) / 2;
	};
	return {Median(As), Median(Bs)};
}

inline int RunBenchmarksThenPrintRatios(int argc, char** argv, const std::function<void()>& PrintRatios)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
	{
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	PrintRatios();
	return 0;
}
