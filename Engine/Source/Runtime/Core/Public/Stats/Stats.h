// Stand-in for the engine's stats macros: there is no profiler, so a stat id
// is an empty token and the cycle counters expand to nothing.
#pragma once

#include "CoreTypes.h"

struct TStatId
{
};

#define DECLARE_CYCLE_STAT(CounterName, StatId, GroupId)
#define DECLARE_STATS_GROUP(GroupDesc, GroupId, GroupCat)
#define QUICK_SCOPE_CYCLE_COUNTER(Stat)
#define SCOPE_CYCLE_COUNTER(Stat)
#define RETURN_QUICK_DECLARE_CYCLE_STAT(StatId, GroupId) return TStatId()
#define GET_STATID(StatId) TStatId()
#define TRACE_CPUPROFILER_EVENT_SCOPE(Name)
