#pragma once

namespace tilmo {

// Texts the transfer shows, exactly as users and their support threads know them.
inline constexpr char kCaptionError[] = "Error";
inline constexpr char kUnableToInitXModem[] = "Unable to init XModem";
inline constexpr char kTimeoutWaitingForAck[] = "timeout waiting for ACK";
inline constexpr char kTimeoutWaitingForFinalAck[] = "timeout waiting for final ACK";
// A block or page that the far end keeps refusing.
inline constexpr char kTooManyRetries[] = "too many retries waiting for ACK";
inline constexpr char kBufferTooLarge[] = "buffer too large to send";

}  // namespace tilmo
