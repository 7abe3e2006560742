// A RIFF file written front to back, as an AVI is: each chunk's size is filled in when it ends.
// The demo card's recordings are written with it, and so are the check's test files.
#pragma once

#include <QByteArray>

namespace camsd::fakecam {

class Riff
{
public:
    void fourcc(const char* id) { m_bytes.append(id, 4); }
    void u16(quint32 v) { append(v, 2); }
    void u32(quint32 v) { append(v, 4); }
    // Starts a chunk; the place of its size, for end.
    qsizetype begin(const char* id)
    {
        fourcc(id);
        const qsizetype at = m_bytes.size();
        u32(0);
        return at;
    }
    void end(qsizetype sizeAt)
    {
        setU32(sizeAt, static_cast<quint32>(m_bytes.size() - sizeAt - 4));
        if (m_bytes.size() % 2 != 0) {
            m_bytes.append('\0');
        }
    }
    void setU32(qsizetype at, quint32 v)
    {
        for (int i = 0; i < 4; ++i) {
            m_bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
        }
    }
    void raw(const QByteArray& data) { m_bytes.append(data); }
    qsizetype size() const { return m_bytes.size(); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    void append(quint32 v, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            m_bytes.append(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    }

    QByteArray m_bytes;
};

} // namespace camsd::fakecam
