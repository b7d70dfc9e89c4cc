#pragma once

#include <QString>

#include <cstdint>

namespace ovix::engine {

// Why the GPU renderer could not start or draw. The first five kinds carry a
// message from the failing step.
enum class RendererFailureKind : std::uint8_t {
    ShaderLibraryLoadFailed,
    ShaderFunctionMissing,
    ShaderSourceMissing,
    ShaderCompilationFailed,
    PipelineCreationFailed,
    ShaderLibraryMissing,
    NoCommandQueue,
    NoGlyphAtlas,
    NoSamplerState,
    RendererBusy,
    NoFrame,
    GpuFrameworkUnavailable,
    NoGpuDevice,
};

struct RendererError {
    RendererFailureKind kind = RendererFailureKind::NoGpuDevice;
    QString message;

    QString description() const;
    friend bool operator==(const RendererError &, const RendererError &) = default;
};

} // namespace ovix::engine
