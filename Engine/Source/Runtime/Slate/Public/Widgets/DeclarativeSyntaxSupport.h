// Making Slate widgets: SNew(WidgetType, ConstructArgs...) makes the widget
// and calls its Construct with its FArguments (set in a chain after SNew,
// e.g. SNew(SProgressBar).Percent(...)) and the extra arguments.
//
// A widget class declares its arguments between SLATE_BEGIN_ARGS(Type) and
// SLATE_END_ARGS(), and has Construct(const FArguments&, ...).
#pragma once

#include "Widgets/SWidget.h"

#include <tuple>

#define SLATE_BEGIN_ARGS(WidgetType) \
	struct FArguments                \
	{                                \
		using WidgetArgsType = FArguments;
#define SLATE_END_ARGS() \
	}                    \
	;

namespace VeskSlate
{
	template <typename WidgetType, typename... ExtraTypes>
	struct TDecl
	{
		explicit TDecl(ExtraTypes... InExtras) : Widget(MakeShared<WidgetType>()), Extras(InExtras...) {}

		TSharedRef<WidgetType> operator<<=(const typename WidgetType::FArguments& Args) const
		{
			std::apply([&](const auto&... Extra) { Widget->Construct(Args, Extra...); }, Extras);
			return Widget;
		}

		TSharedRef<WidgetType> Widget;
		std::tuple<ExtraTypes...> Extras;
	};

	template <typename WidgetType, typename... ExtraTypes>
	TDecl<WidgetType, std::decay_t<ExtraTypes>...> MakeDecl(ExtraTypes&&... InExtras)
	{
		return TDecl<WidgetType, std::decay_t<ExtraTypes>...>(std::forward<ExtraTypes>(InExtras)...);
	}
}

#define SNew(WidgetType, ...) ::VeskSlate::MakeDecl<WidgetType>(__VA_ARGS__) <<= typename WidgetType::FArguments()
