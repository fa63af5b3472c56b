# SPDX-License-Identifier: MIT
# The views of the widget ideas, tested in the same suite as their model.
target_sources(TessellonIdeasTests PRIVATE
  ViewsFixture.h
  BuildingViewsTests.cpp
  FactsViewsTests.cpp
  SectionTests.cpp
  DraftPageTests.cpp)
target_link_libraries(TessellonIdeasTests PRIVATE TessellonIdeasViews)
