# SPDX-License-Identifier: MIT
find_package(Qt6 REQUIRED COMPONENTS Concurrent Widgets)
find_package(ICU REQUIRED COMPONENTS uc i18n)

# The views of the widget ideas: the facts of an idea, the building placeholder, the ideas section
# of the Widgets page with its tiles, and the draft page. Above the ideas model and the settings
# and authoring views they borrow from, below the shell that makes them.
add_library(TessellonIdeasViews STATIC
  BuildingSkeleton.cpp BuildingSkeleton.h
  DraftForm.cpp DraftForm.h
  DraftPage.cpp DraftPage.h
  EvidenceTimes.cpp EvidenceTimes.h
  HammeringCard.cpp HammeringCard.h
  IdeaFacts.cpp IdeaFacts.h
  IdeaPreview.cpp IdeaPreview.h
  IdeaTile.cpp IdeaTile.h
  NotForMe.cpp NotForMe.h
  NotForMePopover.cpp NotForMePopover.h
  StatusBadge.cpp StatusBadge.h
  SuggestedRow.cpp SuggestedRow.h
  TintedIconLabel.cpp TintedIconLabel.h
)
set_target_properties(TessellonIdeasViews PROPERTIES AUTOMOC ON)
target_link_libraries(TessellonIdeasViews
  PUBLIC tessellon_options TessellonIdeas TessellonMainWindow TessellonSettings TessellonAuthoring TessellonStats
    TessellonWidgetController TessellonWidgets IslandSpec Qt6::Widgets
  PRIVATE Qt6::Concurrent ICU::uc ICU::i18n)
