# Registration card with fee and deadline: one ruled card per row of rxmd3,
# stacked down an A4 sheet.
template pregcart_u
  paper code=9 orientation=default
  params s1 title coresp nash_reg fakt srok priel raion ver
  dataview DataView2 connection=RvDataSetConnection5
    field price_qrl type=text size=201
    field corrid_qrl type=text size=201
    field sender_qrl type=text size=201
    field type_qrl type=text size=201
    field comment_qrl type=text size=201
    field about_qrl type=text size=201
    field idtxt_qrl type=text size=201
    field doc_fnum type=text size=201
    field doc_dtend type=text size=201
    field priel type=text size=201
    field class type=text size=201
  page Page1
    region Region1 left=5.08 top=5.08 width=205.74 height=271.78
      band DataBand1 height=83.82 data=DataView2 occasions=first,newpage
        # Listed in drawing order.
        vline Line1 left=12.7 top=7.6 height=76.2
        hline Line3 left=12.7 top=7.6 width=125.7
        vline Line4 left=138.4 top=7.6 height=76.2
        hline Line5 left=12.7 top=83.8 width=125.7
        hline Line6 left=12.7 top=12.7 width=125.7
        hline HLine2 left=12.7 top=30.5 width=125.7
        hline Line13 left=12.7 top=48.3 width=125.7
        vline VLine1 left=53.3 top=30.5 height=17.8
        hline HLine3 left=12.7 top=35.6 width=125.7
        hline HLine5 left=12.7 top=68.6 width=125.7
        hline HLine6 left=12.7 top=78.7 width=125.7
        datatext DataText1 left=58.4 top=8.9 width=510.5 expr="corrid_qrl" font="MS Sans Serif" size=8
        vline VLine2 left=91.4 top=30.5 height=17.8
        vline VLine3 left=78.7 top=68.6 height=10.2
        datatext DataText4 left=54.9 top=36.8 width=35.6 expr="DOC_FNUM" font="MS Sans Serif" size=8 bold=yes
        datatext DataText5 left=54.9 top=40.6 width=35.6 expr="price_qrl" font="MS Sans Serif" size=8 bold=yes
        datatext DataText6 left=94.0 top=36.8 width=35.6 expr="DOC_DTEND" font="MS Sans Serif" size=8 bold=yes
        datatext DataText7 left=14.0 top=49.5 width=510.5 expr="type_qrl" font="MS Sans Serif" size=8
        datatext DataText9 left=14.0 top=63.5 width=510.5 expr="comment_qrl" font="MS Sans Serif" size=8
        datatext DataText10 left=14.0 top=74.9 width=61.0 expr="PRIEL" font="MS Sans Serif" size=8 bold=yes
        datatext DataText11 left=80.0 top=74.9 width=58.4 expr="CLASS" font="MS Sans Serif" size=8
        datatext DataText16 left=14.0 top=78.7 width=123.2 expr="Param.ver + ' ' + Report.DateShort + ' ' + Report.TimeShort" font="MS Sans Serif" size=8 align=right
        datatext DataText13 left=12.7 top=1.3 width=127.0 expr="Param.title" size=14 bold=yes align=center
        datatext DataText14 left=14.0 top=8.9 width=45.7 expr="Param.coresp" font="MS Sans Serif" size=8 bold=yes
        datatext DataText15 left=14.0 top=31.8 width=38.1 expr="Param.nash_reg" font="MS Sans Serif" size=8 bold=yes
        datatext DataText17 left=54.9 top=31.8 width=35.6 expr="Param.fakt" font="MS Sans Serif" size=8 bold=yes
        datatext DataText18 left=94.0 top=31.8 width=33.0 expr="Param.srok" font="MS Sans Serif" size=8 bold=yes
        datatext DataText19 left=14.0 top=69.8 width=61.0 expr="Param.priel" font="MS Sans Serif" size=8
        datatext DataText20 left=80.0 top=69.8 width=58.4 expr="Param.raion" font="MS Sans Serif" size=8
        datamemo DataMemo1 left=14.0 top=14.0 width=124.5 height=15.2 expr="DataView2.sender_qrl" font="MS Sans Serif" size=8 bold=yes
        datamemo DataMemo2 left=14.0 top=53.3 width=124.5 height=10.2 expr="DataView2.about_qrl" font="MS Sans Serif" size=8
        datamemo DataMemo3 left=14.0 top=36.8 width=38.1 height=10.2 expr="DataView2.idtxt_qrl" font="MS Sans Serif" size=8 bold=yes
