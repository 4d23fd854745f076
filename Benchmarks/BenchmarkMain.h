// The main of a benchmark program that prints its ratio lines after the run,
// one "ratio <name> <value>" line each, for the figures script to read.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>

inline void PrintBenchmarkRatio(const std::string& Name, double Value)
{
	std::printf("ratio %-44s %8.3f\n", Name.c_str(), Value);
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
