/*
 * Stores a bar's fill attribute, evaluates it at each paint and appends the result to a history,
 * with one mutex letting setters, paints and readers run on different threads.
 */
#include "Widgets/Notifications/SProgressBar.h"

void SProgressBar::Construct(const FArguments& InArgs)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	Percent = InArgs._Percent;
	StyleName = InArgs._Style;
}

void SProgressBar::SetPercent(const TAttribute<TOptional<float>>& InPercent)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	Percent = InPercent;
}

void SProgressBar::OnPaint() const
{
	TAttribute<TOptional<float>> Current;
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Current = Percent;
	}
	// The getter runs outside the lock: it may be slow or reach other locks.
	const TOptional<float> Value = Current.IsSet() ? Current.Get() : TOptional<float>();
	// A SetPercent made while the getter ran does not change this entry; it shows at the next
	// paint.
	std::lock_guard<std::mutex> Lock(Mutex);
	Painted.Add(Value);
}

TArray<TOptional<float>> SProgressBar::VeskGetPaintedPercents() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return Painted;
}
