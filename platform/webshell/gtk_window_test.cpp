// The gtk window under Xvfb.
