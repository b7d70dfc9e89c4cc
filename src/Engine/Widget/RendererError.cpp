/*
 * Maps each renderer failure kind to a Portuguese message for the user. The first five kinds fill
 * %1 from `message`, so an empty message leaves the text ending after its colon. The other kinds
 * ignore `message`.
 */
#include "Engine/Widget/RendererError.h"

namespace ovix::engine {

QString RendererError::description() const
{
    // Every enumerator has a case and there is no default. A value outside the enumeration, such
    // as one cast from a raw byte, reaches the empty string below.
    switch (kind) {
    case RendererFailureKind::ShaderLibraryLoadFailed:
        return QStringLiteral("Não foi possível carregar a biblioteca de shaders: %1").arg(message);
    case RendererFailureKind::ShaderFunctionMissing:
        return QStringLiteral("Função de shader ausente: %1").arg(message);
    case RendererFailureKind::ShaderSourceMissing:
        return QStringLiteral("Código-fonte de shader ausente: %1").arg(message);
    case RendererFailureKind::ShaderCompilationFailed:
        return QStringLiteral("Falha ao compilar os shaders: %1").arg(message);
    case RendererFailureKind::PipelineCreationFailed:
        return QStringLiteral("Falha ao criar o pipeline de renderização: %1").arg(message);
    case RendererFailureKind::ShaderLibraryMissing:
        return QStringLiteral("A biblioteca de shaders não foi encontrada.");
    case RendererFailureKind::NoCommandQueue:
        return QStringLiteral("Não foi possível criar a fila de comandos da GPU.");
    case RendererFailureKind::NoGlyphAtlas:
        return QStringLiteral("Não foi possível criar o atlas de glifos.");
    case RendererFailureKind::NoSamplerState:
        return QStringLiteral("Não foi possível criar o amostrador de texturas.");
    case RendererFailureKind::RendererBusy:
        return QStringLiteral("O renderizador está ocupado.");
    case RendererFailureKind::NoFrame:
        return QStringLiteral("Não há quadro disponível para desenhar.");
    case RendererFailureKind::GpuFrameworkUnavailable:
        return QStringLiteral("GPU (OpenGL) não está disponível neste sistema.");
    case RendererFailureKind::NoGpuDevice:
        return QStringLiteral("Nenhum dispositivo de GPU compatível foi encontrado.");
    }
    // Returning an empty string here means a caller shows nothing rather than stale text.
    return {};
}

} // namespace ovix::engine
