// A progress bar. Its fill is the Percent attribute, read at every paint
// (unset or an empty optional: the bar shows no fill, as a marquee would).
// Each paint records the value read, for tests and tools.
#pragma once

#include "Widgets/DeclarativeSyntaxSupport.h"

#include <mutex>

class SProgressBar : public SWidget
{
public:
	SLATE_BEGIN_ARGS(SProgressBar)
	FArguments& Percent(const TAttribute<TOptional<float>>& InPercent)
	{
		_Percent = InPercent;
		return *this;
	}
	template <typename UserClass>
	FArguments& Percent(const UserClass* Object, TOptional<float> (UserClass::*Method)() const)
	{
		_Percent = TAttribute<TOptional<float>>::CreateSP(Object, Method);
		return *this;
	}
	FArguments& Style(const FName& InStyleName)
	{
		_Style = InStyleName;
		return *this;
	}
	TAttribute<TOptional<float>> _Percent;
	FName _Style = FName(TEXT("ProgressBar"));
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	void SetPercent(const TAttribute<TOptional<float>>& InPercent);
	FName GetStyleName() const { return StyleName; }

	// The values read by the paints so far, in order (unset for no fill).
	TArray<TOptional<float>> VeskGetPaintedPercents() const;

protected:
	virtual void OnPaint() const override;

private:
	mutable std::mutex Mutex;
	TAttribute<TOptional<float>> Percent;
	FName StyleName;
	mutable TArray<TOptional<float>> Painted;
};
