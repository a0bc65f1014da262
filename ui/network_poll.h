// The error pages' poll: is the update service back?
#pragma once

class MyFrame;

// One GET of the version address with a 5-second time-out, closed after the answer's head,
// unless the window waits for TRY AGAIN (returnOnlyOnTryAgain): then nothing at all. When it
// succeeds the return page is shown; every failure, of the request or of showing the return
// page, is ignored without a trace, since the next tick tries again.
void PollServiceAndReturn(MyFrame& frame);
