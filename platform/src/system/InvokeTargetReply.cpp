/*
 * Records a reply's outcome once and emits finished; later finishWith calls are ignored, so the
 * first result stands.
 */
#include <bb/system/InvokeTargetReply.h>

namespace bb::system {

void InvokeTargetReply::finishWith(InvokeReplyError::Type error, int errorCode, const QString& text) {
    if (m_finished) return;
    m_finished = true;
    m_error = error;
    m_errorCode = errorCode;
    m_errorText = text;
    Q_EMIT finished();
}

}  // namespace bb::system
