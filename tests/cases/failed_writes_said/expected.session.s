old session
