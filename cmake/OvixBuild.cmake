# Build speed: every target compiles its sources in unity batches and reuses
# one of four precompiled headers (Qt Core, Gui, Widgets, tests), each built
# once for the whole tree. Neither changes what is built.

set(OVIX_PCH_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
  <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QVariant>
  <algorithm> <array> <atomic> <chrono> <cstdint> <functional> <memory> <mutex> <optional> <span>
  <string> <string_view> <utility> <variant> <vector>)
set(OVIX_PCH_GUI ${OVIX_PCH_CORE} <QColor> <QFont> <QFontMetricsF> <QImage> <QPainter> <QRectF>)
set(OVIX_PCH_WIDGETS ${OVIX_PCH_GUI} <QApplication> <QWidget>)
set(OVIX_PCH_TEST ${OVIX_PCH_WIDGETS} <gmock/gmock.h> <gtest/gtest.h>)

set(OVIX_PCH_LIBS_CORE Qt6::Core)
set(OVIX_PCH_LIBS_GUI Qt6::Gui)
set(OVIX_PCH_LIBS_WIDGETS Qt6::Widgets)
set(OVIX_PCH_LIBS_TEST Qt6::Widgets GTest::gtest GTest::gmock)

option(OVIX_UNITY_BUILD "Compile each target's sources in unity batches" ON)
set(OVIX_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

# The owner of a level's header: an empty object library with the flags every
# target of that level compiles with.
function(ovix_pch_owner level)
  set(owner ovix_pch_${level})
  if(NOT TARGET ${owner})
    add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${owner} PRIVATE ${OVIX_PCH_LIBS_${level}})
    target_precompile_headers(${owner} PRIVATE ${OVIX_PCH_${level}})
  endif()
endfunction()

# ovix_speed_up(<target> CORE|GUI|WIDGETS|TEST [SEPARATE]): the level names the
# highest Qt module the target links, so the header never pulls in more than it
# may. SEPARATE keeps one object per source, for a library whose users each
# take only some of its parts.
function(ovix_speed_up target level)
  ovix_pch_owner(${level})
  target_precompile_headers(${target} REUSE_FROM ovix_pch_${level})
  if(OVIX_UNITY_BUILD AND NOT "${ARGN}" STREQUAL "SEPARATE")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OVIX_UNITY_BATCH_SIZE})
  endif()
endfunction()
