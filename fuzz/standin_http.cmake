tb_fuzz(standin_http SOURCES standin_http_fuzz.cpp LIBS tb_standin_http)
