// The local mail system, the stand-in for the workstation's mail client:
// each message goes whole to its submission program, started as
// "PROGRAM -t -oi" with the message on standard input (the recipients are
// taken from its To header, and a line holding a single dot does not end it).
// Any mail transfer agent installs such a program as /usr/sbin/sendmail.
#pragma once

#include <string>

namespace velmora::mail {

// /usr/sbin/sendmail, /usr/lib/sendmail or a sendmail on PATH, whichever
// exists first; /usr/sbin/sendmail when none does.
std::string DefaultMailSubmissionProgram();

class LocalMailSubmission {
public:
    explicit LocalMailSubmission(std::string program = DefaultMailSubmissionProgram());

    const std::string& Program() const { return program_; }

    // False, with the reason in `error`, when the program is not there or
    // cannot be run.
    bool Available(std::string& error) const;

    // Hands one message (CR LF or LF line ends) to the program and waits
    // until it has ended, letting window events run, for at most
    // `timeoutMs`. False, with the program's own complaint in `error`, when
    // it could not be started, ended with a status other than 0 or took too
    // long.
    bool Submit(const std::string& message, std::string& error, int timeoutMs = 120000) const;

private:
    std::string program_;
};

}  // namespace velmora::mail
