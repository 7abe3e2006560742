#pragma once
// The one contract of every job a camera session starts (a save, a listing, a fetch, the folder's
// lock). The session makes the job and starts it on the next turn of the event loop, so a caller
// always connects before anything can happen. The job ends exactly once: finished(result) carries the whole
// result, its error included, and the job then deletes itself. No one else creates or deletes a job: its
// constructor and destructor are the session's, and finishing twice stops the program.
#include <QObject>

#include <concepts>
#include <type_traits>

namespace camsd {

class SessionJob : public QObject
{
    Q_OBJECT
public:
    // Ends the job as soon as it can; finished still comes, with what was done so far.
    virtual void cancel() = 0;
    bool isFinished() const { return m_finished; }

protected:
    explicit SessionJob(QObject* session) : QObject(session) {}
    ~SessionJob() override = default;

    // Delivers the end through emitFinished and lets the job go once its handlers have run.
    template <typename Emit> void finish(Emit emitFinished)
    {
        if (m_finished) {
            qFatal("a session job finished twice");
        }
        m_finished = true;
        emitFinished();
        deleteLater();
    }

private:
    bool m_finished = false;
};

// A job of the contract: its result() is what its finished signal carries.
template <typename J>
concept Job = std::derived_from<J, SessionJob> && requires(const J& job)
{
    job.result();
    &J::finished;
};

template <Job J> using JobResult = std::decay_t<decltype(std::declval<const J&>().result())>;

} // namespace camsd
